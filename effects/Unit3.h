#pragma once
// Slide pages. For now the window runs the shared photo pipeline on its scene
// template (clone, load, queue, reveal on the next tick); its own choreography
// comes with the effect.
#include "effects/framework/EffectWindow.h"

namespace orb {

class TForm3 : public EffectWindow {
public:
    explicit TForm3(ShowOptions *options);

protected:
    void SetUpClone(TImage3D *clone) override;
};

} // namespace orb
