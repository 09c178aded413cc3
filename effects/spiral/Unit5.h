#pragma once
// Spiral. The camera travels slowly along the Z axis (18 units a second, from
// Z -9000 to 9000 over 1000 s). Once a second a new photo is placed 200 units
// ahead of the camera, at the next of eight places around the axis (left,
// upper left, top, upper right, right, lower right, bottom, lower left), turned
// up to 60 degrees so that it faces the axis like a tunnel wall, and it fades in
// over 10 s while the camera approaches and passes it. Eight photos go once
// around the axis, so the photos form a spiral along the camera's path. The 30
// newest photos stay; the 31st makes the oldest vanish at once. When the
// camera's run ends, the camera and every photo move back by the run's length
// together and the run starts again: nothing on screen changes, and the show
// goes on for as long as it plays.
#include "effects/framework/EffectWindow.h"

#include <array>

namespace orb {

class TForm5 : public EffectWindow {
public:
    explicit TForm5(ShowOptions *options);

    // The window's row of the scene template: its scene, photo fit and card,
    // look-ahead, tick and launch recipe.
    static SceneTemplate TemplateRow();

    // Tags of the template image's animations: the fade-in; the holder, the
    // idle one and the step forward are carried by every photo, never started.
    static constexpr int FadeTag = 10, HolderTag = 1, IdleTag = 99, ForwardTag = 0;
    // The newest photos the spiral keeps.
    static constexpr std::size_t MaxPhotos = 30;

    // Per row: X factor, Y factor, Y-turn factor, X-turn factor.
    static const std::array<std::array<float, 4>, 8> SpiralSteps;

    void AddImage() override;
    void EnableCameraRun() override;

private:
    // The end of the camera's run: the camera and the photos go back by the
    // run's length together, and the run starts again.
    void ContinueCameraRun();
    // A new photo's place: the next of the eight around the axis, 200 ahead
    // of the camera; its fade-in starts.
    void PlaceOnSpiral(TImage3D *clone);
};

} // namespace orb
