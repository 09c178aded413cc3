#include "effects/Unit4.h"

#include "effects/framework/SceneTemplates.h"

namespace orb {

TForm4::TForm4(ShowOptions *options) : EffectWindow(TemplateFor(4), options)
{
}

} // namespace orb
