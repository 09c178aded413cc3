#pragma once
// Animated logo. For now the window runs the shared photo pipeline on its scene
// template (clone, load, queue, reveal on the next tick); its own choreography
// comes with the effect.
#include "effects/framework/EffectWindow.h"

namespace orb {

class TForm2 : public EffectWindow {
public:
    explicit TForm2(ShowOptions *options);

    // Clones stay invisible until their reveal; the name counter steps as soon
    // as a clone is named.
    void AddImage() override;

protected:
    void RevealClone(TImage3D *clone) override;
};

} // namespace orb
