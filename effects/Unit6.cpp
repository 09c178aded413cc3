/*
 * Passes the scene template for form 6 to EffectWindow, adding nothing.
 */
#include "effects/Unit6.h"

#include "effects/framework/SceneTemplates.h"

namespace orb {

TForm6::TForm6(ShowOptions *options) : EffectWindow(TemplateFor(6), options)
{
}

} // namespace orb
