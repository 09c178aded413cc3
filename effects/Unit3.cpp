#include "effects/Unit3.h"

#include "effects/framework/SceneTemplates.h"

namespace orb {

TForm3::TForm3(ShowOptions *options) : EffectWindow(TemplateFor(3), options)
{
    Caption = "0";
}

} // namespace orb
