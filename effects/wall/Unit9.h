#pragma once
// Wall dropping photos. A wall of photos in thin white frames stands in front
// of a fixed camera: seven columns 5.3 units apart, each filled from the top
// (Y -14) downwards with photos 5 units wide and as high as their proportions
// make them, 0.3 apart, until it reaches the floor line (Y 10). The wall is
// built pass by pass, one photo a column from left to right, each photo a
// hair deeper than the one before. Then every photo drops off the bottom of
// the screen in 2 s, each after its own delay of up to 4.75 s and along its
// own easing curve. The first tick of the once-a-second timer after the last
// drop has ended destroys the dropped wall and builds the next one from the
// next photos, all at once.
#include "effects/framework/EffectWindow.h"

#include <array>

namespace orb {

class TForm9 : public EffectWindow {
public:
    explicit TForm9(ShowOptions *options);

    // The window's row of the scene template: its scene, photo fit and card,
    // look-ahead, tick and launch recipe.
    static SceneTemplate TemplateRow();

    // Column slots per pass; the last one lies off the wall and stays empty.
    static constexpr int Slots = 8;
    static constexpr double ColumnStep = 5.3, FirstColumnX = -16;
    static constexpr float LastColumnX = 20; // slots from here on stay empty
    static constexpr float Top = -14, Floor = 10, Gap = 0.3f;
    static constexpr float WallZ = -870, DepthStep = 0.001f;
    // Tags of the template image's animations: the drop; the others are
    // carried by every photo, never started here.
    static constexpr int DropTag = 18, FadeTag = 10, HolderTag = 1, ForwardTag = 0;

    TFloatAnimation *FloatAnimation3 = nullptr; // the drop, Tag 18

    // Photos of the current wall whose drop has not ended.
    int FTotalPlaced = 0;

    // Destroys the old wall, builds a new one, starts its drops, Timer1 on.
    void CreateRandom() override;
    // Places one framed photo with the centre of its upper edge at (X, Y, Z)
    // and returns it; none when no photo of the list could be loaded.
    TImage3D *AddImage(float X, float Y, float Z);
    // Gives every photo of the wall its random curve and delay and starts it.
    void StartDrops();
    // One photo's drop has ended.
    void FloatAnimation3Finish(TComponent *sender);
    // Once the last drop has ended: the next wall.
    void Timer1Timer() override;

private:
    // Photos enter only through the wall's own AddImage(X, Y, Z).
    void AddImage() override {}
};

} // namespace orb
