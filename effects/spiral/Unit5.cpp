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
    SceneTemplate t;
    t.formNumber = 5;
    t.position = {0, 0, -90};
    t.scale = {0.5f, 0.5f, 1};
    t.opacity = 0;
    t.templateAnimations = {
        {"FloatAnimation1", FadeTag}, {"FloatHolder", HolderTag}, {"FloatAnimation3", 99}, {"FloatAnimation4", 0}};
    // The camera starts far back; its run (FloatAnimation2) takes it from
    // Z -9000 to 9000 once the launch enables it.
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
    FloatAnimation1 = FirstFloatAnimation(ImageBase, FadeTag);
    FloatAnimation1->SetPropertyName("Opacity");
    FloatAnimation1->StartValue = 0;
    FloatAnimation1->StopValue = 1;
    FloatAnimation1->Duration = 10;

    FloatHolder = FirstFloatAnimation(ImageBase, HolderTag);
    FloatHolder->Duration = 0.2f;

    FloatAnimation3 = FirstFloatAnimation(ImageBase, 99);
    FloatAnimation3->Duration = 2;

    FloatAnimation4 = FirstFloatAnimation(ImageBase, 0);
    FloatAnimation4->SetPropertyName("Position.Z");
    FloatAnimation4->StartValue = -90;
    FloatAnimation4->StopValue = -99;
    FloatAnimation4->Duration = 0.2f;
    FloatAnimation4->AnimationType = TAnimationType::InOut;

    FloatAnimation2->SetPropertyName("Position.Z");
    FloatAnimation2->StartValue = -9000;
    FloatAnimation2->StopValue = 9000;
    FloatAnimation2->Duration = 1000;

    ColorAnimation1->StartValue = 0xFFB6D0F5;
    ColorAnimation1->StopValue = TAlphaColors::Royalblue;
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
