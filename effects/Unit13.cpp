/*
 * Passes the scene template for form 13 to EffectWindow, adding nothing.
 */
#include "effects/Unit13.h"

#include "effects/framework/SceneTemplates.h"

namespace orb {

TForm13::TForm13(ShowOptions *options) : EffectWindow(TemplateFor(13), options)
{
}

} // namespace orb
