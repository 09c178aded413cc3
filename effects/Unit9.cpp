#include "effects/Unit9.h"

#include "effects/framework/SceneTemplates.h"

namespace orb {

TForm9::TForm9(ShowOptions *options) : EffectWindow(TemplateFor(9), options)
{
    // The plain pipeline until this window has its own choreography: the
    // newest 30 photos stay, so the scene does not grow over hours.
    m_retireOldestPast = 30;
}

} // namespace orb
