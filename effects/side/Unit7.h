#pragma once
// Photos side view, interactive. Every 0.5 to 0.8 s a photo card appears in the
// plane Z 0 at a random place, tilted about the viewing axis; on the next tick
// it jumps to Z 20 and flies back to Z 0 in 3 s with a random easing, tumbling
// about its X axis by a fixed step every frame, and then rests where it landed.
// The 30 newest cards stay. The scene is seen through the viewport's camera
// rig (pan pivot, tilt pivot, camera) aimed at Dummy1: dragging with the right
// button held turns it one degree per pixel of the pointer's travel since the
// press, the wheel moves the camera nearer or further. A hint sits in the
// top-left corner; Esc closes the window, a click does not.
#include "effects/framework/EffectWindow.h"

namespace orb {

class TForm7 : public EffectWindow {
public:
    explicit TForm7(ShowOptions *options);

    // The window's row of the scene template: its scene, photo fit and card,
    // look-ahead, tick and launch recipe.
    static SceneTemplate TemplateRow();

    // Tags of the template image's animations: the flight, its entry
    // animation; the others are carried by every card, never started.
    static constexpr int FlightTag = 0, HolderTag = 1, IdleTag = 99, ZoomInTag = 200, ZoomOutTag = 300;
    // The newest cards that stay.
    static constexpr std::size_t MaxCards = 30;

    // The camera rig back to the default view; ends a drag in progress.
    void SetDefaultView() override;

    void AddImage() override;
    // Per frame of a card's flight: the card tumbles by the flight's TagFloat.
    void FloatAnimation1Process(TComponent *sender);

    // The view controls (viewport pixels, origin top-left).
    void Viewport3D1MouseDown(Qt::MouseButton button, Qt::MouseButtons held, float x, float y);
    void Viewport3D1MouseMove(Qt::MouseButtons held, float x, float y);
    void Viewport3D1MouseUp(Qt::MouseButton button, Qt::MouseButtons held, float x, float y);
    void Viewport3D1MouseWheel(int wheelDelta);

    // The viewport covers the whole window, so every press goes to the view
    // controls and none reaches the window's own close handler.
    void FormMouseDown(Qt::MouseButton button, Qt::MouseButtons held, float x, float y) override
    {
        Viewport3D1MouseDown(button, held, x, y);
    }
    void MouseMove(Qt::MouseButtons held, float x, float y) override { Viewport3D1MouseMove(held, x, y); }
    void MouseUp(Qt::MouseButton button, Qt::MouseButtons held, float x, float y) override
    {
        Viewport3D1MouseUp(button, held, x, y);
    }
    void MouseWheel(int delta) override { Viewport3D1MouseWheel(delta); }
    // Hiding ends a drag in progress.
    void Hide() override;

    // At the press: X the tilt plus the pointer's Y, Y the pan minus its X.
    TPoint3D RotAng;
    // True from a press with the right button held in this window until the
    // right button is found released, the window hides or the view is reset.
    bool Dragging() const { return FDragging; }

protected:
    void SetUpClone(TImage3D *clone) override;

private:
    bool FDragging = false;
};

} // namespace orb
