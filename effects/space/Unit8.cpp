#include "effects/space/Unit8.h"

#include "platform/clock/ProgramClock.h"

#include <cmath>

namespace orb {

SceneTemplate TForm8::TemplateRow()
{
    using namespace std::chrono_literals;
    SceneTemplate t;
    t.formNumber = 8;
    t.position = {0, 0, -90};
    t.scale = {0.5f, 0.5f, 1};
    t.animations = {
        {.name = "FloatAnimation1", .tag = FadeTag, .property = "Opacity", .start = 0, .stop = 1, .duration = 10s},
        {.name = "FloatHolder", .tag = HolderTag},
        {.name = "FloatAnimation3", .tag = IdleTag},
        {.name = "FloatAnimation4", .tag = ForwardTag, .property = "Position.Z", .start = -90, .stop = -99},
        // The flight: the camera's X at constant speed; its start and stop
        // are set before every flight.
        {.on = AnimationTarget::Camera,
         .name = "FloatAnimation2",
         .property = "Position.X",
         .start = -9000,
         .stop = 9000,
         .startFromCurrent = true,
         .duration = 5s},
    };
    t.cameraZ = -900;
    t.cameraScale = {0.5f, 0.5f, 1};
    t.fit = PhotoFit::height(600);
    t.card = PhotoCardStyle::thin();
    t.lookahead = int(PhotoCount); // the space is filled with forty at once
    t.launch = {LaunchStep::Show, LaunchStep::CreateRandom};
    return t;
}

TForm8::TForm8(ShowOptions *options) : EffectWindow(TemplateRow(), options)
{
    FloatAnimation2->OnProcess = [this](TComponent *sender) { FloatAnimation2Process(sender); };
    FloatAnimation2->OnFinish = [this](TComponent *sender) { FloatAnimation2Finish(sender); };
}

void TForm8::CreateRandom()
{
    for (std::size_t i = 0; i < PhotoCount; ++i)
        AddImage();
    StartNextFlight();
}

void TForm8::AddImage()
{
    // No photo could be loaded: no empty frame is left behind.
    if (TImage3D *clone = ClonePhoto(CloneShows::Card, [this](TImage3D *c) { PlaceInSpace(c); })) {
        FDisplayImageArray.push_back(clone);
        clone->Visible = true;
    }
    RetireOldestPast(PhotoCount);
}

void TForm8::PlaceInSpace(TImage3D *clone)
{
    clone->Scale = {0.5f, 0.5f, 1};
    // Drawn in this order: depth, then X, then Y.
    clone->Position.Z = float(Random(50) - 880);
    clone->Position.X = float(Random(200) / 10.0 - 10);
    clone->Position.Y = float(Random(200) / 10.0 - 10);
    clone->Opacity = 1;
}

TImage3D *TForm8::Target() const
{
    return FDisplayImageArray.size() > TargetIndex ? FDisplayImageArray[TargetIndex] : nullptr;
}

void TForm8::StartNextFlight()
{
    if (!FDisplayImageArray.empty())
        Retire(FDisplayImageArray.front());
    AddImage();
    FHoldCameraStartPosition = Camera1->Position;
    // Completes a flight still running (a launch in mid-flight): its end runs
    // now, with the pause and a nested StartNextFlight, before this goes on.
    FloatAnimation2->Stop();
    // Read afresh: the nested flight has retired and added a photo of its own.
    TImage3D *target = Target();
    if (!target)
        return; // fewer than three photos (none could be loaded): no flight
    FloatAnimation2->StartValue = Camera1->Position.X;
    FloatAnimation2->StopValue = target->Position.X;
    FloatAnimation2->SetEnabled(true);
    FloatAnimation2->Start(); // from the beginning, also when the nested one started it
}

float TForm8::ShareAhead() const
{
    const float hx = FHoldCameraStartPosition.X;
    const float whole = std::abs(hx - FloatAnimation2->StopValue);
    if (whole > 0)
        return 1 - std::abs(hx - Camera1->Position.X) / whole;
    // The camera's X is already the target's: the flight still takes its 5 s,
    // and the share ahead is measured in time instead.
    if (!FloatAnimation2->Running())
        return 0; // stopped: completed at once
    const double done = FloatAnimation2->CurrentTime() / double(FloatAnimation2->Duration);
    return done >= 1 - 1e-6 ? 0 : float(1 - done);
}

void TForm8::FloatAnimation2Process(TComponent *)
{
    TImage3D *target = Target();
    if (!target)
        return;
    const float s = ShareAhead();
    const TPoint3D &h = FHoldCameraStartPosition;
    const TPoint3D &t = target->Position;
    Camera1->Position.Y = t.Y + (h.Y - t.Y) * s;
    Camera1->Position.Z = t.Z + (h.Z - t.Z) * s - 5;
    target->RotationAngle.setY(std::fmod(s * 360.0f * float(Turns), 360.0f));
}

void TForm8::FloatAnimation2Finish(TComponent *)
{
    if (TImage3D *target = Target())
        target->RotationAngle.setY(0);
    // The whole program pauses: program time stands still, the view keeps the
    // frame it drew last.
    programClock().hold(PauseMs);
    StartNextFlight();
}

} // namespace orb
