/*
 * Passes the scene template for form 10 to EffectWindow, adding nothing.
 */
#include "effects/Unit10.h"

#include "effects/framework/SceneTemplates.h"

namespace orb {

TForm10::TForm10(ShowOptions *options) : EffectWindow(TemplateFor(10), options)
{
}

} // namespace orb
