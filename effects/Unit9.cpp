#include "effects/Unit9.h"

#include "effects/framework/SceneTemplates.h"

namespace orb {

TForm9::TForm9(ShowOptions *options) : EffectWindow(TemplateFor(9), options)
{
}

} // namespace orb
