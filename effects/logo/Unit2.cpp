#include "effects/logo/Unit2.h"

#include "effects/framework/LogoTextPoints.h"
#include "effects/framework/ShowOptions.h"

#include <cmath>
#include <stdexcept>

namespace orb {

namespace {

// Scene place of a point of the text area: centred on the origin, 2.5 units a pixel.
float SceneX(float column)
{
    return (column - 100) * 2.5f;
}
float SceneY(float row)
{
    return (row - 60) * 2.5f;
}

} // namespace

SceneTemplate TForm2::TemplateRow()
{
    SceneTemplate t;
    t.formNumber = 2;
    t.templateName = "Image3D1";
    t.position = {0, 0, 30};
    t.animations = {
        // Each clone draws its own curve, delay and time (SetUpFlight).
        {.name = "FloatAnimation1", .tag = FlightTag, .property = "Position.Z", .start = -90, .stop = 20},
        {.name = "FloatHolder", .tag = HolderTag},
    };
    t.interval = SceneTemplate::Interval::Short;
    // The photo itself, no card.
    t.launch = {LaunchStep::ResetValues, LaunchStep::Show, LaunchStep::ToggleTimer};
    return t;
}

TForm2::TForm2(ShowOptions *options) : EffectWindow(TemplateRow(), options)
{
    Image3D1 = ImageBase;

    FloatAnimation1 = Animation(FlightTag);
    FloatAnimation1->OnProcess = [this](TComponent *sender) { FloatAnimation1Process(sender); };
    FloatAnimation1->OnFinish = [this](TComponent *sender) { FloatAnimation1Finish(sender); };
}

void TForm2::ResetValues()
{
    FText.clear();
    FImage3dIndex = 2;
    FCurrentTextInx = 0;
    const QString text = Options() ? Options()->LogoText() : QString();
    FText = BuildLogoTextPoints(ImageText->Bitmap, text);
    ImageText->Position.X = -100;
}

void TForm2::AddImage()
{
    // A text without a single solid pixel gives no point to fly to: no clone
    // is made and no photo is taken from the list.
    if (FText.empty())
        return;

    // The photo alone, no card; the clone stays hidden until its reveal.
    TImage3D *clone = ClonePhoto(CloneShows::Photo, [this](TImage3D *c) { SetUpFlight(c); });
    if (!clone)
        return;
    FQueueImageArray.push_back(clone);
    FDisplayImageArray.push_back(clone);
}

void TForm2::SetUpFlight(TImage3D *clone)
{
    clone->Visible = false;
    clone->Scale = {0.5f, 0.5f, 1};
    clone->Position = {0, 0, -90};

    TFloatAnimation *entry = LastFloatAnimation(clone, FlightTag);
    TFloatAnimation *holder = HolderOf(clone);
    if (!entry || !holder)
        throw std::logic_error("logo clone without its animations");
    entry->OnProcess = FloatAnimation1->OnProcess;
    entry->OnFinish = FloatAnimation1->OnFinish;

    entry->Interpolation = TInterpolationType(Random(10));
    entry->Delay = float(Random(40)) / 10;
    entry->Duration = float(Random(40)) / 10;
    entry->Tag = Random(40) - 20; // spin step, in fifths of a degree a frame
    clone->Tag = Random(7);       // spin axes: 1 = X, 2 = Y, 4 = Z

    holder->Delay = ColumnX(FCurrentTextInx);
    clone->Position.X = holder->Delay;
    const TPointF p = FText[std::size_t(FCurrentTextInx)];
    holder->StartValue = SceneX(p.X);
    holder->StopValue = SceneY(p.Y);

    if (++FCurrentTextInx >= int(FText.size()))
        FCurrentTextInx = 0;
}

void TForm2::RevealClone(TImage3D *clone)
{
    clone->Visible = true;
    EffectWindow::RevealClone(clone);
}

void TForm2::FloatAnimation1Process(TComponent *sender)
{
    auto *entry = static_cast<TFloatAnimation *>(sender);
    auto *clone = AnimatedObject(sender);
    TFloatAnimation *holder = clone ? HolderOf(clone) : nullptr;
    if (!holder)
        return;

    // k runs from 0 at Z -90 to 1 at the end of the flight, along the curve.
    float k = 1 - (entry->StopValue - clone->Position.Z) / 110;
    if (k == 0)
        k = 1;
    clone->Position.X = holder->StartValue * k + holder->Delay * (1 - k);
    clone->Position.Y = holder->StopValue * k;

    const float d = float(entry->Tag) / 5;
    if (clone->Tag & 1)
        clone->RotationAngle.setX(clone->RotationAngle.X() + d);
    if (clone->Tag & 2)
        clone->RotationAngle.setY(clone->RotationAngle.Y() + d);
    if (clone->Tag & 4)
        clone->RotationAngle.setZ(clone->RotationAngle.Z() + d);
}

void TForm2::FloatAnimation1Finish(TComponent *sender)
{
    auto *clone = AnimatedObject(sender);
    if (!clone)
        return;
    clone->RotationAngle.set(0, 0, 0);
    clone->Bitmap.SetSize(50, 50);

    // A tile that lands where another lies takes its place: the picture is the
    // same, and the scene stays as large as the text.
    TFloatAnimation *holder = HolderOf(clone);
    if (!holder)
        return;
    const std::pair<int, int> pixel{int(std::lround(holder->StartValue / 2.5f)) + 100,
                                    int(std::lround(holder->StopValue / 2.5f)) + 60};
    ObjectRef<TImage3D> &lying = m_tiles[pixel];
    if (TImage3D *older = lying.get(); older && older != clone)
        Retire(older);
    lying = clone;
}

} // namespace orb
