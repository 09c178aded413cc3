#include "effects/Unit8.h"

#include "effects/framework/SceneTemplates.h"

namespace orb {

TForm8::TForm8(ShowOptions *options) : EffectWindow(TemplateFor(8), options)
{
}

} // namespace orb
