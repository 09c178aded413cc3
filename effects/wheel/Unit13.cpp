/*
 * Keeps a chain of turning photo wheels going, each one starting its own successor. Dummy1 and
 * ImageBase serve as patterns: AddFolder clones them into a wheel, hooks the cloned turn animation
 * to the FloatAnimation6 handlers and starts it. FloatAnimation6Finish then restarts the turn,
 * counts it in the wheel's Tag, and by that count calls AddFolder again or lists the wheel in
 * FDisposeArray. Deleting is left to Timer1Timer, because the finish handler is called by an
 * animation that belongs to the wheel itself.
 */
#include "effects/wheel/Unit13.h"

#include "effects/framework/Folders.h"
#include "platform/scene/Keys.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orb {

SceneTemplate TForm13::TemplateRow()
{
    using namespace std::chrono_literals;
    SceneTemplate t;
    t.formNumber = 13;
    t.templateInDummy = true;
    t.animations = {
        {.on = AnimationTarget::Dummy,
         .name = "FloatAnimation6",
         .tag = TurnTag,
         .property = "RotationAngle.Z",
         .start = 0,
         .stop = 360,
         .duration = 4s},
        {.name = "FloatAnimation1",
         .tag = SwayTag,
         .property = "Position.Z",
         .start = -4,
         .stop = 4,
         .startFromCurrent = true,
         .duration = 1s,
         .loop = true,
         .autoReverse = true},
        {.on = AnimationTarget::Camera, .name = "FloatAnimation2"}, // never started
    };
    t.position = {-1.3f, 0, 0};
    t.scale = {0.5f, 0.5f, 1};
    t.rotationX = 90;
    t.width = t.height = 5;
    t.timerOn = true;
    t.timerInterval = 200;
    t.fit = PhotoFit::width(600);
    t.card = PhotoCardStyle::full(34, PhotoCardStyle::Square);
    t.lookahead = PhotosPerWheel; // the next wheel
    t.launch = {LaunchStep::Show, LaunchStep::TimerOn, LaunchStep::AddFolder};
    return t;
}

TForm13::TForm13(ShowOptions *options) : EffectWindow(TemplateRow(), options)
{
    Dummy1->Width = 8;
    Dummy1->Height = 8;
    Dummy1->Depth = 1;
    Dummy1->RotationAngle.setX(300);

    // Cloning an animation copies its values but not its handlers, so those set here are also the
    // originals that AddFolder hands to each wheel's turn.
    FloatAnimation6 = Animation(TurnTag, AnimationTarget::Dummy);
    FloatAnimation6->OnProcess = [this](TComponent *sender) { FloatAnimation6Process(sender); };
    FloatAnimation6->OnFinish = [this](TComponent *sender) { FloatAnimation6Finish(sender); };
    // The tick only takes finished wheels away: with none waiting there is
    // nothing to wake a sleeping clock for (the timer is on from the start).
    Timer1->HasWork = [this] { return !FDisposeArray.empty(); };
}

void TForm13::AddFolder()
{
    const int n = int(FFolderArray.size());
    auto *wheel = static_cast<TDummy *>(Dummy1->Clone(this));
    wheel->SetParent(Dummy1->Parent());
    for (int k = 1; k <= PhotosPerWheel; ++k) {
        // Steps of 30 degrees: k = 1 gives (0, 5), k = 4 gives (5, 0) with a Y angle of 270, so
        // each card turns along with its place on the circle.
        const double theta = (k - 1) * std::numbers::pi / 6;
        const TPoint3D p{float(5 * std::sin(theta)), float(5 * std::cos(theta)), 0};
        TImage3D *image = AddImagePos(wheel, p, n, k);
        image->RotationAngle.setY(float(360 - 30 * (k - 1)));
    }
    wheel->Position.Z = -87;
    wheel->Visible = true;
    wheel->Tag = 0;
    // Handlers and visibility come before SetEnabled: without a delay the start itself already
    // calls OnProcess, and under an invisible parent it does nothing.
    if (TFloatAnimation *turn = FirstFloatAnimation(wheel)) {
        turn->OnProcess = FloatAnimation6->OnProcess;
        turn->OnFinish = FloatAnimation6->OnFinish;
        turn->SetEnabled(true);
    }
    FFolderArray.push_back(wheel);
}

TImage3D *TForm13::AddImagePos(TDummy *dummy, TPoint3D p, int inx, int inxPaper)
{
    ImageBase->Visible = false;
    ImageText->Visible = false;
    auto *image = static_cast<TImage3D *>(ImageBase->Clone(dummy));
    image->SetParent(dummy);
    PutPhotoCard(*this, image); // without a photo the plane stays empty
    image->Position = p;
    image->TagFloat = float(inx);
    image->Tag = inxPaper;
    ++FImage3dIndex;
    image->Visible = true;
    return image;
}

void TForm13::FloatAnimation6Process(TComponent *sender)
{
    // Also called at a turn's end and again by the restart, so the frame where two turns meet adds
    // 2 degrees.
    if (auto *wheel = AnimatedObject<TDummy>(sender))
        wheel->RotationAngle.setY(wheel->RotationAngle.Y() + 1);
}

void TForm13::FloatAnimation6Finish(TComponent *sender)
{
    auto *turn = dynamic_cast<TFloatAnimation *>(sender);
    auto *wheel = AnimatedObject<TDummy>(sender);
    if (!turn || !wheel)
        return;
    ++wheel->Tag;
    turn->Start();
    // Equality gives each wheel one successor, though its count goes on rising.
    if (wheel->Tag == 4)
        AddFolder();
    // Listed once: a wheel is destroyed exactly once even if the tick that
    // would take it comes late.
    if (wheel->Tag > 6 && std::find(FDisposeArray.begin(), FDisposeArray.end(), wheel) == FDisposeArray.end())
        FDisposeArray.push_back(wheel);
}

void TForm13::Timer1Timer()
{
    while (!FDisposeArray.empty()) {
        TDummy *wheel = FDisposeArray.back();
        FDisposeArray.pop_back();
        // Taken off both lists before the delete, so that ClearFolders can't meet a dead pointer.
        std::erase(FFolderArray, wheel);
        delete wheel; // with its photo images
    }
}

void TForm13::ClearFolders()
{
    while (!FFolderArray.empty()) {
        TDummy *wheel = FFolderArray.back();
        FFolderArray.pop_back();
        delete wheel;
    }
    // These wheels were in FFolderArray too and are already deleted above; just the pointers are
    // dropped.
    FDisposeArray.clear();
}

void TForm13::Close()
{
    Timer1->SetEnabled(false);
    ClearFolders();
    Hide();
}

void TForm13::FormKeyDown(int key)
{
    if (key == vkEscape)
        Close();
}

void TForm13::FormMouseDown(Qt::MouseButton, Qt::MouseButtons, float, float)
{
    Close();
}

} // namespace orb
