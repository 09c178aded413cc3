#pragma once
// Slide pages. The photos come a page at a time: a grid of twenty, five columns
// by four rows, in a plane 10 units in front of the camera. One per tick, each
// photo waits at X 22 on its row, outside the view to the right, and on the
// next tick slides in to its column with a random curve and duration. When the
// twentieth slide has ended, the camera jumps in front of the top-left photo
// and tours the page close up: the template image (the camera's target) runs
// seven linear legs of 2 s in a zigzag, along each row and down to the next,
// and the camera follows it. Then the camera jumps back to the middle and
// plunges 10 units forward into the page; the page's photos are destroyed, the
// window's caption (its page counter) counts up by one and the next page begins.
#include "effects/framework/EffectWindow.h"

namespace orb {

class TForm3 : public EffectWindow {
public:
    explicit TForm3(ShowOptions *options);

    // The window's row of the scene template: its scene, photo fit and card,
    // look-ahead, tick and launch recipe.
    static SceneTemplate TemplateRow();

    static constexpr int PagePhotos = 20; // on a grid of five columns (GridSlide.h)
    // Tags of the template image's animations: the slide (per clone), the
    // holder (not used here) and the tour, whose Tag counts its legs from
    // TourIdle on.
    static constexpr int SlideTag = 0, HolderTag = 1, TourIdle = 99;
    static constexpr int TourStart = 101;  // set by the tick; the first leg is 102
    static constexpr int TourPlunge = 109; // the step after the seventh leg
    static constexpr int TourDone = 300;   // set by the plunge step

    TFloatAnimation *FloatAnimation3 = nullptr; // the tour; its Tag counts the legs

    void Timer1Timer() override;
    // A slide has ended: the photo waits on the dispose list for the page's end.
    void FloatAnimation1Finish(TComponent *sender);
    // The tour's step function: sets up and starts the next leg, or the plunge.
    void FloatAnimation3Finish(TComponent *sender);
    void FloatAnimation3Process(TComponent *sender);
    // End of the plunge: the page is done.
    void FloatAnimation2Finish(TComponent *sender);

protected:
    void SetUpClone(TImage3D *clone) override;
};

} // namespace orb
