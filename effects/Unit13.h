#pragma once
// Wheel. Its timer runs from the window's creation and only ever retires
// wheels; until the wheels themselves are built, a tick does nothing.
#include "effects/framework/EffectWindow.h"

namespace orb {

class TForm13 : public EffectWindow {
public:
    explicit TForm13(ShowOptions *options);
    void Timer1Timer() override {}
};

} // namespace orb
