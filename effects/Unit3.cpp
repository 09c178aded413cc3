#include "effects/Unit3.h"

#include "effects/framework/SceneTemplates.h"

namespace orb {

TForm3::TForm3(ShowOptions *options) : EffectWindow(TemplateFor(3), options)
{
    // The plain pipeline until this window has its own choreography: the
    // newest 30 photos stay, so the scene does not grow over hours.
    m_retireOldestPast = 30;
    Caption = "0";
}

} // namespace orb
