/*
 * Passes the scene template for form 5 to EffectWindow, adding nothing.
 */
#include "effects/Unit5.h"

#include "effects/framework/SceneTemplates.h"

namespace orb {

TForm5::TForm5(ShowOptions *options) : EffectWindow(TemplateFor(5), options)
{
}

} // namespace orb
