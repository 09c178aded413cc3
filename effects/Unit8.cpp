#include "effects/Unit8.h"

#include "effects/framework/SceneTemplates.h"

namespace orb {

TForm8::TForm8(ShowOptions *options) : EffectWindow(TemplateFor(8), options)
{
    // The plain pipeline until this window has its own choreography: the
    // newest 30 photos stay, so the scene does not grow over hours.
    m_retireOldestPast = 30;
}

} // namespace orb
