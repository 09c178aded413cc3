#include "effects/spiral/Unit5.h"

namespace orb {

const std::array<std::array<float, 4>, 8> TForm5::SpiralSteps = {{
    {-1, 0, -1, 0},
    {-0.5f, -0.5f, -0.5f, 0.5f},
    {0, -1, 0, 1},
    {0.5f, -0.5f, 0.5f, 0.5f},
    {1, 0, 1, 0},
    {0.5f, 0.5f, 0.5f, -0.5f},
    {0, 1, 0, -1},
    {-0.5f, 0.5f, -0.5f, -0.5f},
}};

SceneTemplate TForm5::TemplateRow()
{
    using namespace std::chrono_literals;
    SceneTemplate t;
    t.formNumber = 5;
    t.position = {0, 0, -90};
    t.scale = {0.5f, 0.5f, 1};
    t.opacity = 0;
    // The camera starts far back; its run (FloatAnimation2) takes it from
    // Z -9000 to 9000 once the launch enables it.
    const QString z = "Position.Z";
    t.animations = {
        {.name = "FloatAnimation1", .tag = FadeTag, .property = "Opacity", .start = 0, .stop = 1, .duration = 10s},
        {.name = "FloatHolder", .tag = HolderTag},
        {.name = "FloatAnimation3", .tag = IdleTag, .duration = 2s},
        {.name = "FloatAnimation4",
         .tag = ForwardTag,
         .property = z,
         .start = -90,
         .stop = -99,
         .type = TAnimationType::InOut},
        {.on = AnimationTarget::Camera,
         .name = "FloatAnimation2",
         .property = z,
         .start = -9000,
         .stop = 9000,
         .duration = 1000s},
    };
    t.cameraZ = -900;
    t.cameraScale = {0.5f, 0.5f, 1};
    t.fit = PhotoFit::height(600);
    // The photo itself, no card.
    t.countsDone = true;
    t.launch = {LaunchStep::Show, LaunchStep::CameraRun, LaunchStep::ToggleTimer};
    return t;
}

TForm5::TForm5(ShowOptions *options) : EffectWindow(TemplateRow(), options)
{
    FloatAnimation2->OnFinish = [this](TComponent *) { ContinueCameraRun(); };
}

void TForm5::ContinueCameraRun()
{
    const float back = FloatAnimation2->StopValue - FloatAnimation2->StartValue;
    for (TImage3D *photo : FDisplayImageArray)
        photo->Position.Z -= back;
    FloatAnimation2->Start();
}

void TForm5::EnableCameraRun()
{
    // Starts the run only the first time: a later launch finds it enabled.
    FloatAnimation2->SetEnabled(true);
}

void TForm5::AddImage()
{
    // The photo alone, no card. The tick's reveal (the shared one) then
    // changes nothing on screen: the fade-in already runs.
    if (TImage3D *clone = ClonePhoto(CloneShows::Photo, [this](TImage3D *c) { PlaceOnSpiral(c); })) {
        FQueueImageArray.push_back(clone);
        FDisplayImageArray.push_back(clone);
        clone->Visible = true;
    }
    RetireOldestPast(MaxPhotos);
}

void TForm5::PlaceOnSpiral(TImage3D *clone)
{
    // The row follows the cursor, which has just moved past the photo.
    clone->Scale = {0.5f, 0.5f, 1};
    const auto &row = SpiralSteps[std::size_t(FCurrentIndex % 8)];
    clone->Position.X = 3 * row[0];
    clone->Position.Y = 3 * row[1];
    clone->RotationAngle.setY(60 * row[2]);
    clone->RotationAngle.setX(60 * row[3]);
    clone->Position.Z = Camera1->Position.Z + 200;
    if (TFloatAnimation *fade = FirstFloatAnimation(clone, FadeTag))
        fade->Start();
}

} // namespace orb
