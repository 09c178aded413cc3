#include "effects/side/Unit7.h"

#include "platform/clock/ProgramClock.h"

namespace orb {

SceneTemplate TForm7::TemplateRow()
{
    using namespace std::chrono_literals;
    SceneTemplate t;
    t.formNumber = 7;
    t.animations = {
        // The flight; each card draws its own curve (SetUpClone).
        {.name = "FloatAnimation1", .tag = FlightTag, .property = "Position.Z", .start = 20, .stop = 0, .duration = 3s},
        {.name = "FloatHolder", .tag = HolderTag},
        {.name = "FloatAnimation3", .tag = IdleTag},
        {.name = "FloatAnimation4", .tag = ZoomInTag},
        {.name = "FloatAnimation5", .tag = ZoomOutTag},
    };
    // The viewport's own camera rig shows the scene (SetDefaultView).
    t.hasCamera = false;
    t.fit = PhotoFit::height(600);
    t.card = PhotoCardStyle::full(29);
    t.revealTag = FlightTag;
    t.countsDone = true;
    t.interval = SceneTemplate::Interval::Short;
    t.launch = {LaunchStep::SetDefaultView, LaunchStep::Show, LaunchStep::ToggleTimer};
    return t;
}

TForm7::TForm7(ShowOptions *options) : EffectWindow(TemplateRow(), options)
{
    Animation(FlightTag)->OnProcess = [this](TComponent *sender) { FloatAnimation1Process(sender); };

    // The card canvas at the origin shows the card composed last, stretched
    // over its plane.
    ImageText->WrapMode = TImageWrapMode::Stretch;

    Dummy1 = new TDummy(this);
    Dummy1->Name = "Dummy1";
    Dummy1->SetParent(Viewport3D1);

    Labels.push_back({QStringLiteral("Right click and mouse move to rotate view"), QRectF(8, 8, 250, 17)});
}

void TForm7::SetDefaultView()
{
    TCamera *camera = Viewport3D1->DesignCamera();
    camera->Position = {0, 0, -28};
    camera->AngleOfView = 50;
    camera->Target = Dummy1;
    Viewport3D1->DesignTiltPivot()->RotationAngle.setX(270);
    Viewport3D1->DesignPanPivot()->RotationAngle.setY(0);
    Dummy1->Position = {0, 0, 10};
    FDragging = false;
}

void TForm7::AddImage()
{
    EffectWindow::AddImage();
    RetireOldestPast(MaxCards);
}

void TForm7::SetUpClone(TImage3D *clone)
{
    // The card keeps the template's scale (1, 1, 1) and waits at Z 0.
    TFloatAnimation *flight = FirstFloatAnimation(clone, FlightTag);
    if (!flight)
        return;
    flight->OnProcess = [this](TComponent *sender) { FloatAnimation1Process(sender); };
    flight->Interpolation = TInterpolationType(Random(10));
    clone->RotationAngle.setZ(float(Random(90) - 45));
    flight->TagFloat = float(Random(20) - 10) / 5;
    clone->Position.X = float(Random(12) - 6);
    clone->Position.Y = float(Random(5)) - 2.5f;
}

void TForm7::FloatAnimation1Process(TComponent *sender)
{
    auto *flight = static_cast<TFloatAnimation *>(sender);
    if (auto *card = AnimatedObject<TControl3D>(sender))
        card->RotationAngle.setX(card->RotationAngle.X() + flight->TagFloat);
}

void TForm7::Viewport3D1MouseDown(Qt::MouseButton, Qt::MouseButtons held, float x, float y)
{
    // Any button: what counts is whether the right one is held now, so a left
    // press during a drag takes the angles of this moment as the new start.
    FDragging = held.testFlag(Qt::RightButton);
    if (!FDragging)
        return;
    RotAng.X = Viewport3D1->DesignTiltPivot()->RotationAngle.X() + y;
    RotAng.Y = Viewport3D1->DesignPanPivot()->RotationAngle.Y() - x;
}

void TForm7::Viewport3D1MouseMove(Qt::MouseButtons held, float x, float y)
{
    // A right button released where this window did not see it ends the drag
    // here, at the first move without it.
    if (!held.testFlag(Qt::RightButton))
        FDragging = false;
    if (!FDragging)
        return;
    Viewport3D1->DesignTiltPivot()->RotationAngle.setX(RotAng.X - y);
    Viewport3D1->DesignPanPivot()->RotationAngle.setY(RotAng.Y + x);
}

void TForm7::Viewport3D1MouseUp(Qt::MouseButton, Qt::MouseButtons held, float, float)
{
    if (!held.testFlag(Qt::RightButton))
        FDragging = false;
}

void TForm7::Viewport3D1MouseWheel(int wheelDelta)
{
    // 120 per notch: 4 scene units; forward brings the camera nearer.
    Viewport3D1->DesignCamera()->Position.Z += float(wheelDelta) / 30.0f;
}

void TForm7::Hide()
{
    FDragging = false;
    EffectWindow::Hide();
}

} // namespace orb
