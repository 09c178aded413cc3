#include "effects/Unit2.h"

#include "effects/framework/SceneTemplates.h"

namespace orb {

TForm2::TForm2(ShowOptions *options) : EffectWindow(TemplateFor(2), options)
{
}

} // namespace orb
