#pragma once
// What each effect button does to its window: copy the two colours into the
// background pulse, then the window's own launch recipe (the steps its
// template row lists: preparation, show, timer).
#include "platform/base/Types.h"

namespace orb {

class EffectWindow;

void RunLauncher(EffectWindow &window, TAlphaColor startColor, TAlphaColor endColor);

} // namespace orb
