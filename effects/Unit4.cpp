#include "effects/Unit4.h"

#include "effects/framework/SceneTemplates.h"

namespace orb {

TForm4::TForm4(ShowOptions *options) : EffectWindow(TemplateFor(4), options)
{
    // The plain pipeline until this window has its own choreography: the
    // newest 30 photos stay, so the scene does not grow over hours.
    m_retireOldestPast = 30;
}

} // namespace orb
