#pragma once
// Photos close look. On every tick (3.0 to 3.3 s) the card made on the tick
// before flies in: in 0.9 s it travels from 1 unit in front of the camera,
// centred and tilted up to 20 degrees, to 10 units in front of it at its own
// random spot, straightening as it comes. There it holds still for 3 s, for a
// close look, and then recedes to 50 units from the camera in 3 s along a
// random easing curve, spinning about the viewing axis by its own step every
// frame. The receded cards pile up behind; the 30 newest cards exist, the 31st
// makes the oldest vanish at once. A card waits for its fly-in behind the
// camera, out of sight.
#include "effects/framework/EffectWindow.h"

namespace orb {

class TForm10 : public EffectWindow {
public:
    explicit TForm10(ShowOptions *options);

    // The window's row of the scene template: its scene, photo fit and card,
    // look-ahead, tick and launch recipe.
    static SceneTemplate TemplateRow();

    static constexpr std::size_t MaxCards = 30;
    // Tags of the template image's animations: the recede, the one that keeps
    // a card's start tilt, the fly-in (the tick's reveal); the holder, the
    // idle one and the zoom-out are carried by every card, never started.
    static constexpr int RecedeTag = 0, TiltKeeperTag = 200, FlyInTag = 12;
    static constexpr int HolderTag = 1, IdleTag = 99, ZoomOutTag = 300;

    TFloatAnimation *FloatAnimation1 = nullptr; // recede, Tag 0
    TFloatAnimation *FloatAnimation6 = nullptr; // fly-in, Tag 12

    void AddImage() override;
    // Per frame of a fly-in: slides the card from the centre to its target
    // and straightens it, by the share of the fly-in done.
    void FloatAnimation6Process(TComponent *sender);
    // End of a fly-in: the card stands upright and its recede starts (after
    // the recede's own delay, the close look).
    void FloatAnimation6Finish(TComponent *sender);
    // Per frame of a recede: the card turns by the recede's TagFloat.
    void FloatAnimation1Process(TComponent *sender);

protected:
    void SetUpClone(TImage3D *clone) override;
};

} // namespace orb
