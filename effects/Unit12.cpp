#include "effects/Unit12.h"

#include "effects/framework/SceneTemplates.h"

namespace orb {

TForm12::TForm12(ShowOptions *options) : EffectWindow(TemplateFor(12), options)
{
    // The plain pipeline until this window has its own choreography: the
    // newest 30 photos stay, so the scene does not grow over hours.
    m_retireOldestPast = 30;
}

} // namespace orb
