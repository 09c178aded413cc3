#include "effects/sheet/Unit4.h"

#include "effects/framework/GridSlide.h"
#include "effects/framework/ShowOptions.h"
#include "platform/clock/ProgramClock.h"

#include <algorithm>

namespace orb {

SceneTemplate TForm4::TemplateRow()
{
    using namespace std::chrono_literals;
    SceneTemplate t;
    t.formNumber = 4;
    t.position = {0, 0, -90};
    t.scale = {0.5f, 0.5f, 1};
    const auto linear = TInterpolationType::Linear;
    t.animations = {
        // Per photo: range, curve and time are drawn for each (SetUpGridSlide).
        {.name = "FloatAnimation1", .tag = SlideTag, .property = "Position.X", .type = TAnimationType::In},
        {.name = "FloatHolder", .tag = HolderTag},
        // Each leg of the scan sets its own property and stop (FloatAnimation3Finish).
        {.name = "FloatAnimation3", .tag = ScanIdle, .duration = 2s, .interpolation = linear},
        {.name = "FloatAnimation4",
         .tag = ZoomInTag,
         .property = "Position.Z",
         .start = -90,
         .stop = -98,
         .duration = 500ms,
         .interpolation = linear},
        {.name = "FloatAnimation5",
         .tag = ZoomOutTag,
         .property = "Position.Z",
         .start = -98,
         .stop = -90,
         .duration = 500ms,
         .interpolation = linear},
        {.on = AnimationTarget::Camera, .name = "FloatAnimation2"}, // never started
    };
    t.imageTextVisible = false;
    t.fit = PhotoFit::height(900);
    // The photo itself, no card.
    t.revealTag = SlideTag;
    t.countsDone = true;
    t.interval = SceneTemplate::Interval::Short;
    t.launch = {LaunchStep::Show, LaunchStep::ToggleTimer};
    return t;
}

TForm4::TForm4(ShowOptions *options) : EffectWindow(TemplateRow(), options)
{
    FloatAnimation3 = Animation(ScanIdle);
    FloatAnimation3->OnProcess = [this](TComponent *s) { FloatAnimation3Process(s); };
    FloatAnimation3->OnFinish = [this](TComponent *s) { FloatAnimation3Finish(s); };

    TFloatAnimation *zoomIn = Animation(ZoomInTag);
    zoomIn->OnProcess = [this](TComponent *s) { FloatAnimation4Process(s); };
    zoomIn->OnFinish = [this](TComponent *s) { FloatAnimation4Finish(s); };
    TFloatAnimation *zoomOut = Animation(ZoomOutTag);
    zoomOut->OnProcess = [this](TComponent *s) { FloatAnimation4Process(s); };
    zoomOut->OnFinish = [this](TComponent *s) { FloatAnimation5Finish(s); };
}

void TForm4::Timer1Timer()
{
    RevealQueue(); // starts the slide-ins (the Tag 0 animations)
    SetTickInterval();
    const int T = FloatAnimation3->Tag;
    if (FImage3dIndex == 10 && !FNewLine) {
        if (T >= 100)
            return; // the scan runs; wait for its first move down
        ImageBase->Position = {-7, -5, -90};
        Camera1->Position = {-7, -5, -100};
        FloatAnimation3->Tag = ScanStart;
        FloatAnimation3Finish(FloatAnimation3);
        return;
    }
    const int limit = PhotoLimit(T);
    if (FImage3dIndex >= 10 && FImage3dIndex >= limit)
        return;
    // While the timer was off (the window closed) the scanner ran on and the
    // limit grew with it. Rather than crawl row by row after it, the sheet goes
    // on in the row below the scanner, where the camera is: it skips the
    // numbers, and so the rows, that were never made.
    FImage3dIndex = std::max(FImage3dIndex, limit - 10);
    FNewLine = false;
    AddImage();
}

void TForm4::AddImage()
{
    EffectWindow::AddImage();
    while (FDisplayImageArray.size() > std::size_t(SheetPhotos))
        Retire(FDisplayImageArray.front());
    // A photo destroyed during its zoom visit never ends it: the scanner goes on.
    if (FloatAnimation3->Pause && !m_zooming)
        FloatAnimation3->Pause = false;
}

void TForm4::SetUpClone(TImage3D *clone)
{
    // Photo number FImage3dIndex of the sheet, on the grid that grows downwards.
    SetUpGridSlide(clone, FImage3dIndex, Camera1->Position.Z, SlideTag);
}

void TForm4::FloatAnimation3Finish(TComponent *sender)
{
    auto *scan = static_cast<TFloatAnimation *>(sender);
    TImage3D *scanner = AnimatedObject(sender);
    if (!scanner)
        return;
    scan->Stop();
    scan->SetEnabled(false);
    scan->Tag = scan->Tag + 1;
    const int T = scan->Tag;
    if (T > 100) {
        scan->StartFromCurrent = true;
        if (T % 2 == 0) {
            // Along the row: rightwards to X 3 (T mod 4 = 2), leftwards to X -7.
            scan->SetPropertyName("Position.X");
            scan->StopValue = float((T - 96) % 4) / 2 * 4 * 2.5f - 7;
        } else {
            // Down one row.
            scan->SetPropertyName("Position.Y");
            scan->StopValue = scanner->Position.Y + 2.5f;
            FNewLine = true;
        }
    }
    scan->SetEnabled(true);
}

void TForm4::FloatAnimation3Process(TComponent *sender)
{
    TImage3D *scanner = AnimatedObject(sender);
    if (!scanner)
        return;
    const float sx = scanner->Position.X, sy = scanner->Position.Y;
    Camera1->Position.X = sx - scanner->Width * scanner->Scale.X / 2;
    Camera1->Position.Y = sy - scanner->Height * scanner->Scale.Y / 2;

    // A hidden sheet visits nothing: its hold would freeze the effect being watched.
    if (!Options() || !Options()->SheetZoom() || !Visible())
        return;
    for (TImage3D *photo : FDisplayImageArray) {
        const float px = photo->Position.X, py = photo->Position.Y;
        if (!(px <= sx && sx <= px + 0.1f && py <= sy && sy <= py + 0.1f) || photo->Tag == VisitedTag)
            continue;
        TFloatAnimation *zoomIn = FirstFloatAnimation(photo, ZoomInTag);
        if (!zoomIn)
            continue;
        photo->Tag = VisitedTag;
        if (zoomIn->Enabled())
            continue;
        // The scanner waits until the zoom-out has ended.
        FloatAnimation3->Pause = true;
        m_zooming = photo;
        if (TFloatAnimation *zoomOut = FirstFloatAnimation(photo, ZoomOutTag)) {
            zoomOut->OnFinish = [this](TComponent *s) { FloatAnimation5Finish(s); };
            zoomOut->OnProcess = [this](TComponent *s) { FloatAnimation4Process(s); };
        }
        zoomIn->OnFinish = [this](TComponent *s) { FloatAnimation4Finish(s); };
        zoomIn->OnProcess = [this](TComponent *s) { FloatAnimation4Process(s); };
        zoomIn->SetEnabled(false);
        zoomIn->SetEnabled(true);
        return;
    }
}

void TForm4::FloatAnimation4Process(TComponent *sender)
{
    // The photo glides from the scanner's point onto the camera's axis as it
    // comes forward, and back as it returns.
    TImage3D *photo = AnimatedObject(sender);
    if (!photo)
        return;
    const float f = (-90 - photo->Position.Z) / 8;
    photo->Position.X = ImageBase->Position.X - f * ImageBase->Width * ImageBase->Scale.X / 2;
    photo->Position.Y = ImageBase->Position.Y - f * ImageBase->Height * ImageBase->Scale.Y / 2;
}

void TForm4::FloatAnimation4Finish(TComponent *sender)
{
    FloatAnimation3->Pause = true;
    TImage3D *photo = AnimatedObject(sender);
    TFloatAnimation *zoomOut = photo ? FirstFloatAnimation(photo, ZoomOutTag) : nullptr;
    // The photo fills the screen for a moment; the whole program stands still.
    // Only while the sheet is shown: a hidden sheet must not freeze the effect
    // the user is watching.
    if (Visible())
        programClock().hold(ZoomHoldMs);
    if (zoomOut) {
        zoomOut->Delay = 0;
        zoomOut->SetEnabled(true);
    } else {
        FloatAnimation5Finish(sender);
    }
}

void TForm4::FloatAnimation5Finish(TComponent *)
{
    FloatAnimation3->Pause = false;
    m_zooming = nullptr;
}

} // namespace orb
