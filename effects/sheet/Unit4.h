#pragma once
// Slide sheet. Photos slide in from the right, one per tick, and settle on a
// sheet five photos wide that grows downwards without end, 10 units in front
// of the camera. Once the first two rows are laid, the template image, never
// seen, serves as a scanner: it runs the sheet row by row in a zigzag (right
// along a row, down one row, left along the next, down, ...; 2 s per leg) and
// the camera follows it. New photos are made only while their number is below
// a limit that grows by one row per leg along a row, so the sheet stays a row
// or two ahead of the scanner; the sheet keeps its 30 newest photos.
// With "Zoom Image" ticked, each photo the scanner reaches is visited once:
// the scanner waits while the photo comes up to 2 units before the camera,
// onto its axis (0.5 s), the whole program holds still for 0.2 s, and the
// photo goes back to its place on the sheet (0.5 s).
#include "effects/framework/EffectWindow.h"

namespace orb {

class TForm4 : public EffectWindow {
public:
    explicit TForm4(ShowOptions *options);

    // The window's row of the scene template: its scene, photo fit and card,
    // look-ahead, tick and launch recipe.
    static SceneTemplate TemplateRow();

    static constexpr int SheetPhotos = 30; // the newest photos the sheet keeps
    static constexpr int VisitedTag = 879; // a photo's Tag once the scanner took it
    // Tags of the template image's animations: the slide-in (per photo), the
    // holder (never started), the scanner, whose Tag counts its legs from
    // ScanIdle on, and a photo's zoom-in and zoom-out.
    static constexpr int SlideTag = 0, HolderTag = 1, ScanIdle = 99, ZoomInTag = 200, ZoomOutTag = 300;
    static constexpr int ScanStart = 101; // set by the tick; the first leg is 102
    static constexpr int ZoomHoldMs = 200;
    // How many photos the sheet may hold once the scanner's leg counter is T.
    static int PhotoLimit(int T) { return (T - 100) / 2 * 5 + 10; }

    TFloatAnimation *FloatAnimation3 = nullptr; // the scanner; its Tag counts the legs

    // Set when the scanner starts down to a new row, cleared when a photo is made.
    bool FNewLine = false;

    void Timer1Timer() override;
    // The shared AddImage, then the 30-photo limit.
    void AddImage() override;
    void FloatAnimation3Finish(TComponent *sender);
    void FloatAnimation3Process(TComponent *sender);
    void FloatAnimation4Process(TComponent *sender);
    void FloatAnimation4Finish(TComponent *sender);
    void FloatAnimation5Finish(TComponent *sender);

protected:
    void SetUpClone(TImage3D *clone) override;

private:
    // The photo whose zoom visit holds the scanner (null when none, or when it
    // has been destroyed meanwhile).
    ObjectRef<TImage3D> m_zooming;
};

} // namespace orb
