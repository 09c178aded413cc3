#pragma once
// Photos side view, interactive. For now the window runs the shared photo pipeline on its scene
// template (clone, load, queue, reveal on the next tick); its own choreography
// comes with the effect.
#include "effects/framework/EffectWindow.h"

namespace orb {

class TForm7 : public EffectWindow {
public:
    explicit TForm7(ShowOptions *options);
};

} // namespace orb
