#include "effects/top/Unit6.h"

#include "platform/clock/ProgramClock.h"

namespace orb {

SceneTemplate TForm6::TemplateRow()
{
    using namespace std::chrono_literals;
    SceneTemplate t;
    t.formNumber = 6;
    t.position = {0, 0, -90};
    t.scale = {0.5f, 0.5f, 1};
    t.animations = {
        // The fall; each card draws its own curve (SetUpClone).
        {.name = "FloatAnimation1",
         .tag = FallTag,
         .property = "Position.Z",
         .start = -90,
         .stop = -70,
         .duration = 3s,
         .interpolation = TInterpolationType::Linear,
         .type = TAnimationType::In},
        {.name = "FloatHolder", .tag = HolderTag},
        {.name = "FloatAnimation3", .tag = IdleTag},
        {.name = "FloatAnimation4", .tag = ZoomInTag},
        {.name = "FloatAnimation5", .tag = ZoomOutTag},
        {.on = AnimationTarget::Camera, .name = "FloatAnimation2"}, // never started
    };
    t.imageTextVisible = false;
    t.fit = PhotoFit::height(600);
    t.card = PhotoCardStyle::full(29);
    t.revealTag = FallTag;
    t.countsDone = true;
    t.interval = SceneTemplate::Interval::Short;
    t.launch = {LaunchStep::Show, LaunchStep::ToggleTimer};
    return t;
}

TForm6::TForm6(ShowOptions *options) : EffectWindow(TemplateRow(), options)
{
    FloatAnimation1 = Animation(FallTag);
    FloatAnimation1->OnProcess = [this](TComponent *sender) { FloatAnimation1Process(sender); };
}

void TForm6::SetUpClone(TImage3D *clone)
{
    clone->Scale = {0.8f, 0.8f, 1};
    TFloatAnimation *fall = FirstFloatAnimation(clone, FallTag);
    if (!fall)
        return;
    fall->OnProcess = FloatAnimation1->OnProcess;
    // The draws, in this order: curve, tilt, spin step, X, Y.
    fall->Interpolation = TInterpolationType(Random(10));
    clone->RotationAngle.setZ(float(Random(90) - 45));
    fall->TagFloat = float(Random(20) - 10) / 5;
    clone->Position.X = float(Random(12) - 6);
    clone->Position.Y = float(Random(5)) - 2.5f;
}

void TForm6::AddImage()
{
    // Clone, load, set up, queue and count (the shared pipeline); then the
    // table's limit, also on a tick that made no card.
    EffectWindow::AddImage();
    RetireOldestPast(MaxCards);
}

void TForm6::FloatAnimation1Process(TComponent *sender)
{
    auto *fall = static_cast<TFloatAnimation *>(sender);
    if (TImage3D *card = AnimatedObject(sender))
        card->RotationAngle.setZ(card->RotationAngle.Z() + fall->TagFloat);
}

} // namespace orb
