#pragma once
// Photos side view, interactive. For now the window runs the shared photo
// pipeline on its scene template (clone, load, queue, reveal on the next tick);
// its own choreography comes with the effect. It has no camera of its own and
// is seen through the viewport's camera rig, aimed at Dummy1; a hint sits in
// the top-left corner, and only Esc closes it (a click does not).
#include "effects/framework/EffectWindow.h"

namespace orb {

class TForm7 : public EffectWindow {
public:
    explicit TForm7(ShowOptions *options);
    TDummy *Dummy1 = nullptr; // the point the camera aims at

    // The viewport covers the whole window: a press never reaches the
    // window's own close handler.
    void FormMouseDown(Qt::MouseButton, Qt::MouseButtons, float, float) override {}
};

} // namespace orb
