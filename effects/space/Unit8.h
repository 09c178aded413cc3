#pragma once
// Photos space. Forty photos in thin white frames float at random places in a
// box of space 20 to 69 units in front of the camera's start. The camera flies
// from photo to photo, always to the third photo of the list: in 5 s it moves
// at constant speed from 5 units behind where it was to 5 units in front of the
// target, while the target spins nine full turns about its vertical axis and
// comes to rest facing the camera. After each flight the whole program pauses
// for one second; then the oldest photo is removed, a new one is placed at a
// random spot and the camera flies on, so the photos are visited in the order
// they were added. A launch replaces all forty photos; a flight still running
// then completes at once (with its pause) and the next starts from where the
// camera is.
#include "effects/framework/EffectWindow.h"

namespace orb {

class TForm8 : public EffectWindow {
public:
    explicit TForm8(ShowOptions *options);

    // The window's row of the scene template: its scene, photo fit and card,
    // look-ahead, tick and launch recipe.
    static SceneTemplate TemplateRow();

    static constexpr std::size_t PhotoCount = 40;
    static constexpr std::size_t TargetIndex = 2; // the third photo of the list
    static constexpr int PauseMs = 1000;          // after every flight
    static constexpr int Turns = 9;               // of the target during a flight

    // Tags of the template image's animations, carried by every photo and
    // never started here.
    static constexpr int FadeTag = 10, HolderTag = 1, IdleTag = 99, ForwardTag = 0;

    // The camera's position when the current flight was set up.
    TPoint3D FHoldCameraStartPosition;

    // Forty new photos, then the next flight.
    void CreateRandom() override;
    // One framed photo at a random place; the oldest goes past forty.
    void AddImage() override;
    // Retires the oldest photo, adds one and flies to the third photo. A flight
    // still running is completed first, which runs its end (the pause and a
    // nested StartNextFlight) before this one goes on.
    void StartNextFlight();
    // The target of the flight: the third photo of the list, read afresh each
    // time (photos are destroyed while flights run); none with fewer than three.
    TImage3D *Target() const;
    // Per frame of a flight: the camera's Y and Z follow its X, the target spins.
    void FloatAnimation2Process(TComponent *sender);
    // End of a flight: the target faces the camera, the pause, the next flight.
    void FloatAnimation2Finish(TComponent *sender);
    // The share of the flight still ahead: 1 at its start, 0 at its end.
    float ShareAhead() const;

    void Timer1Timer() override {} // Timer1 is never switched on here

private:
    // A new photo's random place in the box, drawn depth, X, Y.
    void PlaceInSpace(TImage3D *clone);
};

} // namespace orb
