#pragma once
// Spiral. For now the window runs the shared photo pipeline on its scene
// template (clone, load, queue, reveal on the next tick); its own choreography
// comes with the effect.
#include "effects/framework/EffectWindow.h"

namespace orb {

class TForm5 : public EffectWindow {
public:
    explicit TForm5(ShowOptions *options);
};

} // namespace orb
