#pragma once
// Photos top view. The camera looks straight down at a table. On every tick (0.5
// to 0.8 s) a new card appears 10 units in front of the camera at a random
// spot, tilted up to 45 degrees; on the next tick it drops away onto the table
// (Z -90 to -70 in 3 s along a random easing curve), turning about the viewing
// axis by its own step every frame of the fall, and comes to rest there. The
// table keeps the 30 newest cards; the 31st makes the oldest vanish at once.
#include "effects/framework/EffectWindow.h"

namespace orb {

class TForm6 : public EffectWindow {
public:
    explicit TForm6(ShowOptions *options);

    // The window's row of the scene template: its scene, photo fit and card,
    // look-ahead, tick and launch recipe.
    static SceneTemplate TemplateRow();

    // How many cards the table holds.
    static constexpr std::size_t MaxCards = 30;
    // Tags of the template image's animations: the fall, its entry animation;
    // the others are carried by every card, never started.
    static constexpr int FallTag = 0, HolderTag = 1, IdleTag = 99, ZoomInTag = 200, ZoomOutTag = 300;

    TFloatAnimation *FloatAnimation1 = nullptr; // the fall, Tag 0

    void AddImage() override;
    // Per frame of a card's fall: the card turns by the fall's TagFloat.
    void FloatAnimation1Process(TComponent *sender);

protected:
    void SetUpClone(TImage3D *clone) override;
};

} // namespace orb
