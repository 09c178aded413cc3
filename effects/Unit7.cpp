#include "effects/Unit7.h"

#include "effects/framework/SceneTemplates.h"

namespace orb {

TForm7::TForm7(ShowOptions *options) : EffectWindow(TemplateFor(7), options)
{
}

} // namespace orb
