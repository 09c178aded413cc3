/*
 * Passes the scene template for form 11 to EffectWindow, adding nothing.
 */
#include "effects/Unit11.h"

#include "effects/framework/SceneTemplates.h"

namespace orb {

TForm11::TForm11(ShowOptions *options) : EffectWindow(TemplateFor(11), options)
{
}

} // namespace orb
