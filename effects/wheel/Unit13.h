#pragma once
// Wheel. Twelve square photo cards stand around an axle like the faces of a
// twelve-sided drum, 13 units in front of the camera and tilted by 60 degrees.
// The drum spins about its axle once every 4 s and at the same time keeps
// turning about a second axis by 1 degree per animation frame. When a wheel
// completes its fourth spin a new wheel is made at the same place; when it
// completes its seventh, it is removed at the next tick (within 200 ms). So
// wheels follow one another every 16 s and, after the first 16 s, one wheel
// turns alone for 4 s and two wheels share the place for 12 s of every 16.
// The twelve photos of the next wheel are decoded ahead while the current one
// turns. Closing the window removes every wheel; the next launch starts again
// from one new wheel.
#include "effects/framework/EffectWindow.h"

#include <vector>

namespace orb {

class TForm13 : public EffectWindow {
public:
    static constexpr int PhotosPerWheel = 12;
    // The Tag of the template turn under Dummy1, and of the template image's
    // sway (carried by every photo, never started).
    static constexpr int TurnTag = 12, SwayTag = 0;

    explicit TForm13(ShowOptions *options);

    // The window's row of the scene template: its scene, photo fit and card,
    // look-ahead, tick and launch recipe.
    static SceneTemplate TemplateRow();

    // The wheels in the scene, in the order made; a wheel leaves when destroyed.
    std::vector<TDummy *> FFolderArray;
    // Wheels that have completed their seventh turn, destroyed at the next tick.
    std::vector<TDummy *> FDisposeArray;

    TFloatAnimation *FloatAnimation6 = nullptr; // the template turn: RotationAngle.Z 0 to 360 in 4 s

    // Makes one wheel of twelve photos and starts its first turn.
    void AddFolder() override;
    // One photo image on `dummy` at `p`: `inx` (the wheels there were) in
    // TagFloat, `inxPaper` (its place, 1 to 12) in Tag. It is made and shown
    // also when no photo can be had; it then draws nothing.
    TImage3D *AddImagePos(TDummy *dummy, TPoint3D p, int inx, int inxPaper);
    // Destroys every wheel, the newest first, and empties both lists.
    void ClearFolders();
    // Destroys the wheels that have done their seven turns.
    void Timer1Timer() override;
    // Per frame of a turn: the wheel turns 1 degree further about its Y axis.
    void FloatAnimation6Process(TComponent *sender);
    // End of a turn: counts it and starts the next; a new wheel at the fourth,
    // disposal after the seventh.
    void FloatAnimation6Finish(TComponent *sender);
    // Esc or a mouse press: Timer1 off, every wheel destroyed, window hidden.
    void FormKeyDown(int key) override;
    void FormMouseDown(Qt::MouseButton button, Qt::MouseButtons held, float x, float y) override;
    bool ShowsPhotos() const override { return !FFolderArray.empty(); }

private:
    void Close();
};

} // namespace orb
