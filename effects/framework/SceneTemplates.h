#pragma once
// The scene template of each effect window (forms 2 to 13).
#include "effects/framework/EffectWindow.h"

namespace orb {

SceneTemplate TemplateFor(int formNumber);

} // namespace orb
