// The close look: each card's draws, its fly-in to the exact target, the hold,
// the spinning recede, the 30 newest cards.
#include "EffectTest.h"
#include "effects/close/Unit10.h"
#include "effects/framework/PlainShowOptions.h"
#include "platform/clock/ProgramClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace orb;
using namespace orb::test;

namespace {

// The draws of one tick: the next interval, then the card's, in its order.
struct CloseDraws {
    // The interval is in milliseconds and runs until the next tick, the one that sends this card
    // flying.
    int interval, curve, tilt;
    // Degrees added on each frame of the recede.
    float spin;
    int waitX;
    float waitY;
    int targetX;
    float targetY;
};

// Makes the same Random calls as the tick, in the same order, from the same seed. A draw added,
// removed or moved in the tick must be changed here too, or the later values no longer match.
CloseDraws replayTick(std::uint64_t seed)
{
    RandomSeed(seed);
    CloseDraws d{};
    d.interval = 3000 + Random(300);
    d.curve = Random(10);
    d.tilt = Random(40) - 20;
    // Steps of 0.2 from -2 to 1.8: a draw of 13 gives 3 / 5 = 0.6.
    d.spin = float(Random(20) - 10) / 5;
    d.waitX = Random(12) - 6;
    d.waitY = float(Random(5)) - 2.5f;
    d.targetX = Random(12) - 6;
    d.targetY = float(Random(5)) - 2.5f;
    return d;
}

// Finds the first seed from 1 to 9999 whose draws meet the condition, or 0 when none does, so that
// a case can ask for a property instead of a fixed seed.
std::uint64_t seedWhere(bool (*wanted)(const CloseDraws &))
{
    for (std::uint64_t s = 1; s < 10000; ++s)
        if (wanted(replayTick(s)))
            return s;
    return 0;
}

class CloseLookTest : public EffectTest<TForm10> {
protected:
    void SetUp() override
    {
        setUpEffect(3, 40, [](int) { return QSize(40, 30); });
    }
};

class CloseLookCourse : public CloseLookTest, public ::testing::WithParamInterface<std::uint64_t> {};

} // namespace

TEST_P(CloseLookCourse, FliesInToItsTargetUprightThenHoldsThenRecedesSpinning)
{
    const std::uint64_t seed = GetParam();
    const CloseDraws d = replayTick(seed);
    SCOPED_TRACE(::testing::Message() << "curve " << d.curve << " tilt " << d.tilt << " spin " << d.spin << " target "
                                      << d.targetX << "," << d.targetY);
    // replayTick has moved the generator on by eight draws, so it is seeded again for the tick to
    // start where the replay did.
    RandomSeed(seed);
    launch();
    programClock().advance(200); // first tick: nothing to reveal, the card is made
    ASSERT_EQ(w->FDisplayImageArray.size(), 1u);
    TImage3D *card = w->FDisplayImageArray[0];
    EXPECT_FALSE(w->ImageBase->Visible);
    EXPECT_FALSE(w->ImageText->Visible);
    EXPECT_TRUE(card->Visible);
    EXPECT_EQ(w->Timer1->Interval(), d.interval);
    EXPECT_EQ(card->Scale, (TPoint3D{0.8f, 0.8f, 1}));
    EXPECT_EQ(card->Position, (TPoint3D{float(d.waitX), d.waitY, -102})); // behind the camera
    EXPECT_FLOAT_EQ(card->RotationAngle.Z(), TRotation::normalize(float(d.tilt)));
    // The card's draws wait in TagFloat fields until they are needed: target Y on the card itself,
    // tilt, spin and target X on three of its animations.
    EXPECT_EQ(card->TagFloat, d.targetY);
    TFloatAnimation *recede = EffectWindow::FirstFloatAnimation(card, 0);
    TFloatAnimation *flyIn = EffectWindow::FirstFloatAnimation(card, 12);
    ASSERT_TRUE(recede && flyIn);
    EXPECT_EQ(EffectWindow::FirstFloatAnimation(card, 200)->TagFloat, float(d.tilt));
    EXPECT_EQ(recede->Interpolation, TInterpolationType(d.curve));
    EXPECT_EQ(recede->TagFloat, d.spin);
    EXPECT_EQ(flyIn->TagFloat, float(d.targetX));

    programClock().advance(d.interval); // second tick: the fly-in starts, centred and tilted
    EXPECT_TRUE(flyIn->Running());
    EXPECT_EQ(card->Position, (TPoint3D{0, 0, -99}));
    EXPECT_FLOAT_EQ(card->RotationAngle.Z(), TRotation::normalize(float(d.tilt)));
    programClock().advance(450); // about half way, by the share of depth done
    // Depth runs from -99 to -90, so at -94.5 the share is 1 - 4.5 / 9 = 0.5. Place and tilt are
    // checked against this share, not the clock, so the exact frame reached does not matter.
    const float s = 1 - std::fabs((card->Position.Z + 90) / -9);
    EXPECT_NEAR(s, 0.5f, 0.02f);
    EXPECT_FLOAT_EQ(card->Position.X, float(d.targetX) * s);
    EXPECT_FLOAT_EQ(card->Position.Y, d.targetY * s);
    EXPECT_NEAR(card->RotationAngle.Z(), TRotation::normalize((1 - s) * float(d.tilt)), 1e-3);
    // 450 + 470 = 920 ms since the fly-in started.
    programClock().advance(470); // past 0.9 s: arrived
    ASSERT_FALSE(flyIn->Running());
    EXPECT_EQ(card->Position, (TPoint3D{float(d.targetX), d.targetY, -90}));
    EXPECT_EQ(card->RotationAngle.Z(), 0);
    EXPECT_TRUE(recede->Enabled());

    // The close look: 3 s standing still (the next card flies in meanwhile).
    int recedeFrames = 0;
    // The card's own handler is kept and called from the counting one, so the card still turns
    // while its frames are counted.
    const TNotifyEvent spin = recede->OnProcess;
    ASSERT_TRUE(spin);
    recede->OnProcess = [&](TComponent *s) { ++recedeFrames, spin(s); };
    // Now 3820 ms after the start of the fly-in, just short of the hold's end at about 3900.
    programClock().advance(2900);
    EXPECT_EQ(card->Position, (TPoint3D{float(d.targetX), d.targetY, -90}));
    EXPECT_EQ(card->RotationAngle.Z(), 0);
    EXPECT_EQ(recedeFrames, 0);

    // The recede: 3 s to Z -50 along its curve, turning every frame.
    programClock().advance(1600);
    EXPECT_NEAR(card->Position.Z,
                -90 + 40 * Interpolate(TInterpolationType(d.curve), TAnimationType::In, recede->CurrentTime() / 3),
                1e-3);
    // 7020 ms in, past the recede's end at about 6900.
    programClock().advance(1600);
    EXPECT_FALSE(recede->Running());
    EXPECT_EQ(card->Position, (TPoint3D{float(d.targetX), d.targetY, -50}));
    EXPECT_NEAR(recedeFrames, 3 * 60 + 1, 1);
    // The turn adds up per frame: a spin of 0.6 over 181 frames comes to 108.6 degrees. The
    // counted frames are used, since the number may be off by one.
    const float rested = TRotation::normalize(d.spin * float(recedeFrames));
    EXPECT_NEAR(card->RotationAngle.Z(), rested, 1e-2);
    programClock().advance(3000);
    EXPECT_NEAR(card->RotationAngle.Z(), rested, 1e-2); // at rest
}

// The first case has a tilt but no spin, so the card must end upright. The next two pair strong
// tilts to either side with the two highest curve numbers.
INSTANTIATE_TEST_SUITE_P(Cases, CloseLookCourse,
                         ::testing::Values(seedWhere([](const CloseDraws &d) { return d.spin == 0 && d.tilt != 0; }),
                                           seedWhere([](const CloseDraws &d) { return d.tilt < -15 && d.curve == 8; }),
                                           seedWhere([](const CloseDraws &d) { return d.tilt > 15 && d.curve == 9; }),
                                           seedWhere([](const CloseDraws &d) {
                                               // A corner of the target range: draws of 0 and 4
                                               // give the lowest X and the highest Y.
                                               return d.targetX == -6 && d.targetY == 1.5f;
                                           })));

TEST_F(CloseLookTest, ThirtyFirstCardRemovesTheFirstAtOnce)
{
    launch();
    // Steps of 10 ms, shorter than a frame, stop the loop soon after the thirtieth card is made.
    while (w->FImage3dIndex < 30)
        programClock().advance(10);
    ASSERT_EQ(w->FDisplayImageArray.size(), 30u);
    // The guard is set while the card still exists, as a plain pointer could not tell later
    // whether it was deleted.
    ObjectGuard first(w->FDisplayImageArray.front());
    TImage3D *second = w->FDisplayImageArray[1];
    while (w->FImage3dIndex < 31) {
        // The size is checked after each step, so a thirty-first card kept even for a short time
        // would fail here.
        programClock().advance(10);
        ASSERT_TRUE(w->FDisplayImageArray.size() <= 30u);
    }
    EXPECT_FALSE(first.alive());
    EXPECT_EQ(w->FDisplayImageArray.size(), 30u);
    // The list runs from oldest to newest, so the second card has moved to the front.
    // FImage3dIndex goes on counting past the removal.
    EXPECT_EQ(w->FDisplayImageArray.front(), second);
    EXPECT_EQ(w->FTotalDone, 0); // the close look does not count
}

TEST_F(CloseLookTest, SecondLaunchWhileRunningKeepsTheTimerOnAndAWaitingCardGoesFirst)
{
    launch();
    programClock().advance(200);
    launch();
    EXPECT_TRUE(w->Timer1->Enabled());
    TImage3D *card = w->FDisplayImageArray[0];
    const int interval = w->Timer1->Interval();
    // The click hides the window while the card made by the first tick is still waiting.
    w->FormMouseDown(Qt::LeftButton, Qt::LeftButton, 10, 10);
    EXPECT_FALSE(w->Visible());
    // Much longer than the longest interval, 3299 ms, so a tick in the hidden window would have
    // sent the card off.
    programClock().advance(20000);
    EXPECT_EQ(card->Position.Z, -102); // still waiting out of sight
    launch();
    // One interval after the relaunch, the tick must start the old card's fly-in.
    programClock().advance(interval);
    EXPECT_TRUE(EffectWindow::FirstFloatAnimation(card, 12)->Running());
}
