#include "effects/pages/Unit3.h"

#include "effects/framework/GridSlide.h"
#include "platform/clock/ProgramClock.h"

namespace orb {

SceneTemplate TForm3::TemplateRow()
{
    using namespace std::chrono_literals;
    SceneTemplate t;
    t.formNumber = 3;
    t.position = {0, 0, -90};
    t.scale = {0.5f, 0.5f, 1};
    t.animations = {
        // Per clone: range, curve and time are drawn for each (SetUpGridSlide).
        {.name = "FloatAnimation1", .tag = SlideTag, .property = "Position.X"},
        {.name = "FloatHolder", .tag = HolderTag},
        // Each leg of the tour sets its own property and stop (FloatAnimation3Finish).
        {.name = "FloatAnimation3", .tag = TourIdle, .duration = 2s, .interpolation = TInterpolationType::Linear},
        // The plunge into the page; its stop is set when it starts.
        {.on = AnimationTarget::Camera,
         .name = "FloatAnimation2",
         .property = "Position.Z",
         .startFromCurrent = true,
         .duration = 1200ms,
         .interpolation = TInterpolationType::Linear},
    };
    t.imageTextVisible = false;
    t.countsDone = true;
    t.interval = SceneTemplate::Interval::Short;
    // The photo itself, no card.
    t.launch = {LaunchStep::Show, LaunchStep::ToggleTimer};
    return t;
}

TForm3::TForm3(ShowOptions *options) : EffectWindow(TemplateRow(), options)
{
    Caption = "0";

    Animation(SlideTag)->OnFinish = [this](TComponent *s) { FloatAnimation1Finish(s); };
    FloatAnimation3 = Animation(TourIdle);
    FloatAnimation3->OnProcess = [this](TComponent *s) { FloatAnimation3Process(s); };
    FloatAnimation3->OnFinish = [this](TComponent *s) { FloatAnimation3Finish(s); };
    FloatAnimation2->OnFinish = [this](TComponent *s) { FloatAnimation2Finish(s); };
}

void TForm3::SetUpClone(TImage3D *clone)
{
    // Photo number FImage3dIndex of the page waits at X 22 on its row and
    // slides to its column once revealed.
    HandOverTemplateHandlers(clone); // OnFinish: FloatAnimation1Finish
    SetUpGridSlide(clone, FImage3dIndex, Camera1->Position.Z, SlideTag);
}

void TForm3::Timer1Timer()
{
    RevealQueue(); // starts the slides, counting them in FTotalDone
    SetTickInterval();
    if (FImage3dIndex < PagePhotos) {
        AddImage();
        return;
    }
    // The page is built: once every slide has ended, and when no tour or
    // plunge runs, the camera jumps to the top-left photo and the tour begins.
    if (FTotalDone == 0 && FloatAnimation3->Tag < 100) {
        Camera1->Position = {-7, -5, -100};
        ImageBase->Position = {-7, -5, -90};
        FloatAnimation3->Tag = TourStart;
        FloatAnimation3Finish(FloatAnimation3);
    }
}

void TForm3::FloatAnimation1Finish(TComponent *sender)
{
    TImage3D *clone = AnimatedObject(sender);
    if (!clone)
        return;
    FDisposeImageArray.push_back(clone);
    --FTotalDone;
}

void TForm3::FloatAnimation3Finish(TComponent *sender)
{
    auto *tour = static_cast<TFloatAnimation *>(sender);
    tour->Stop();
    tour->SetEnabled(false);
    tour->Tag = tour->Tag + 1;
    // Legs 102..108: along the top row, down, back, down, along, down, back.
    auto leg = [tour](const char *property, float stop) {
        tour->SetPropertyName(QString::fromLatin1(property));
        tour->StartFromCurrent = true;
        tour->StopValue = stop;
    };
    switch (tour->Tag) {
    case 102: leg("Position.X", 3); break;
    case 103: leg("Position.Y", -2.5f); break;
    case 104: leg("Position.X", -7); break;
    case 105: leg("Position.Y", 0); break;
    case 106: leg("Position.X", 3); break;
    case 107: leg("Position.Y", 2.5f); break;
    case 108: leg("Position.X", -7); break;
    case TourPlunge:
        // Back to the middle, and the camera flies into the page.
        Camera1->Position = {0, 0, -100};
        ImageBase->Position = {0, 0, -90};
        FloatAnimation2->StopValue = -90;
        FloatAnimation2->SetEnabled(true);
        tour->Tag = TourDone;
        break;
    default: break;
    }
    if (tour->Tag >= 100 && tour->Tag <= 200)
        tour->SetEnabled(true);
}

void TForm3::FloatAnimation3Process(TComponent *)
{
    // The camera keeps its Z and looks straight ahead at the part of the page
    // being passed.
    Camera1->Position.X = ImageBase->Position.X;
    Camera1->Position.Y = ImageBase->Position.Y;
}

void TForm3::FloatAnimation2Finish(TComponent *)
{
    FImage3dIndex = 0;
    DisposeAll(); // the page's photos
    FloatAnimation2->SetEnabled(false);
    Caption = QString::number(Caption.toInt() + 1);
    Camera1->Position.Z = -100;
    FloatAnimation3->Tag = TourIdle;
}

} // namespace orb
