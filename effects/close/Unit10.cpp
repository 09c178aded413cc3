/*
 * Describes the close-look scene and drives each card through fly-in, hold and recede. The
 * constructor wires handlers to the template's animations, and SetUpClone copies them to each card
 * along with its random values. Those values travel in the TagFloat fields of the card and its
 * animations, where the per-frame handlers read them back. The end of the fly-in starts the
 * recede.
 */
#include "effects/close/Unit10.h"

#include "platform/clock/ProgramClock.h"

#include <cmath>

namespace orb {

SceneTemplate TForm10::TemplateRow()
{
    using namespace std::chrono_literals;
    SceneTemplate t;
    t.formNumber = 10;
    t.position = {0, 0, -90};
    t.scale = {0.5f, 0.5f, 1};
    const QString z = "Position.Z";
    t.animations = {
        // The recede after the close look; each card draws its own curve (SetUpClone).
        {.name = "FloatAnimation1",
         .tag = RecedeTag,
         .property = z,
         .start = -90,
         .stop = -50,
         .duration = 3s,
         .delay = 3s},
        {.name = "FloatHolder", .tag = HolderTag},
        {.name = "FloatAnimation3", .tag = IdleTag, .duration = 2s},
        {.name = "FloatAnimation4", .tag = TiltKeeperTag, .property = z, .start = -90, .stop = -98, .duration = 500ms},
        {.name = "FloatAnimation5", .tag = ZoomOutTag, .property = z, .start = -98, .stop = -90, .duration = 500ms},
        {.name = "FloatAnimation6", .tag = FlyInTag, .property = z, .start = -99, .stop = -90, .duration = 900ms},
        {.on = AnimationTarget::Camera, .name = "FloatAnimation2"}, // never started
    };
    // A black background that stays black.
    t.pulse = PulseRow(TAlphaColors::Black, TAlphaColors::Black);
    t.timerInterval = 200;
    t.fit = PhotoFit::height(600);
    t.card = PhotoCardStyle::full(34);
    // Only the fly-in is named for the reveal; the recede waits for FloatAnimation6Finish.
    t.revealTag = FlyInTag;
    t.interval = SceneTemplate::Interval::Long;
    t.launch = {LaunchStep::Show, LaunchStep::TimerOn};
    return t;
}

TForm10::TForm10(ShowOptions *options) : EffectWindow(TemplateRow(), options)
{
    // Wired before any card is made, because SetUpClone copies these handlers from the template's
    // animations.
    FloatAnimation1 = Animation(RecedeTag);
    FloatAnimation1->OnProcess = [this](TComponent *sender) { FloatAnimation1Process(sender); };
    FloatAnimation6 = Animation(FlyInTag);
    FloatAnimation6->OnProcess = [this](TComponent *sender) { FloatAnimation6Process(sender); };
    FloatAnimation6->OnFinish = [this](TComponent *sender) { FloatAnimation6Finish(sender); };
}

void TForm10::AddImage()
{
    // The template and the drawing surface stay out of sight; clones of the
    // hidden template start hidden and are shown once set up.
    ImageBase->Visible = false;
    ImageText->Visible = false;
    EffectWindow::AddImage();
    // Runs after the base call so that the newest card is counted too.
    RetireOldestPast(MaxCards);
}

void TForm10::SetUpClone(TImage3D *clone)
{
    clone->Scale = {0.8f, 0.8f, 1};
    TFloatAnimation *recede = LastFloatAnimation(clone, RecedeTag);
    TFloatAnimation *tiltKeeper = LastFloatAnimation(clone, TiltKeeperTag);
    TFloatAnimation *flyIn = LastFloatAnimation(clone, FlyInTag);
    // A clone lacking any of the three keeps its new scale but gets no handlers, draws or waiting
    // place.
    if (!recede || !tiltKeeper || !flyIn)
        return;
    recede->OnProcess = FloatAnimation1->OnProcess;

    // The draws, in this order: curve, tilt, spin step, waiting X and Y,
    // target X and Y.
    recede->Interpolation = TInterpolationType(Random(10));
    const float tilt = float(Random(40) - 20);
    tiltKeeper->TagFloat = tilt;
    clone->RotationAngle.setZ(tilt);
    // Degrees per frame: a draw of 13 gives 0.6, a draw of 10 gives no spin at all.
    recede->TagFloat = float(Random(20) - 10) / 5;
    clone->Position.X = float(Random(12) - 6);
    clone->Position.Y = float(Random(5)) - 2.5f;
    clone->Position.Z = -102; // behind the camera until the fly-in
    flyIn->OnProcess = FloatAnimation6->OnProcess;
    flyIn->OnFinish = FloatAnimation6->OnFinish;
    // The target is split over two fields: X in the fly-in's TagFloat, Y in the card's own.
    flyIn->TagFloat = float(Random(12) - 6);
    clone->TagFloat = float(Random(5)) - 2.5f;
}

void TForm10::FloatAnimation6Process(TComponent *sender)
{
    auto *flyIn = static_cast<TFloatAnimation *>(sender);
    TImage3D *card = AnimatedObject(sender);
    if (!card)
        return;
    // Share of the way done, from depth. At -99 it is 0, at -94.5 it is 0.5, at -90 it is 1.
    // Halfway, a card with target X 4 and tilt 20 stands at X 2, tilted by 10. The start and stop
    // values must differ, or this divides by zero.
    const float s = 1 - std::fabs((card->Position.Z - flyIn->StopValue) / (flyIn->StartValue - flyIn->StopValue));
    card->Position.X = flyIn->TagFloat * s;
    card->Position.Y = card->TagFloat * s;
    const TFloatAnimation *tiltKeeper = LastFloatAnimation(card, TiltKeeperTag);
    card->RotationAngle.setZ((1 - s) * (tiltKeeper ? tiltKeeper->TagFloat : 0));
}

void TForm10::FloatAnimation6Finish(TComponent *sender)
{
    TImage3D *card = AnimatedObject(sender);
    if (!card)
        return;
    // RecedeTag is 0, also the default Tag, so any float animation added to the card without its
    // own tag would start here too.
    for (TFmxObject *c : card->Children())
        if (auto *a = dynamic_cast<TFloatAnimation *>(c); a && a->Tag == RecedeTag)
            a->Start();
    card->RotationAngle.setZ(0);
}

void TForm10::FloatAnimation1Process(TComponent *sender)
{
    auto *recede = static_cast<TFloatAnimation *>(sender);
    // The step is added once per call, so the spin speed follows the frame rate: at 0.6, sixty
    // frames turn the card by 36 degrees.
    if (TImage3D *card = AnimatedObject(sender))
        card->RotationAngle.setZ(card->RotationAngle.Z() + recede->TagFloat);
}

} // namespace orb
