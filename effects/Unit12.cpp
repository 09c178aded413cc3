#include "effects/Unit12.h"

#include "effects/framework/SceneTemplates.h"

namespace orb {

TForm12::TForm12(ShowOptions *options) : EffectWindow(TemplateFor(12), options)
{
}

} // namespace orb
