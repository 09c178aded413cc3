// The top view: each card's draws, its fall and spin, the table of 30.
#include "EffectTest.h"
#include "effects/framework/PlainShowOptions.h"
#include "effects/top/Unit6.h"
#include "platform/clock/ProgramClock.h"

#include <gtest/gtest.h>

#include <memory>

using namespace orb;
using namespace orb::test;

namespace {

// What one card draws, after the tick's interval draw, in the card's order.
struct TopDraws {
    int interval, curve, tilt;
    // Degrees turned per frame of the fall, not per second.
    float spin;
    int x;
    float y;
};

// Random draws come from one seeded sequence, so the calls here must match the window's in order
// and range; one draw added, dropped or moved shifts all that follow. With Random(n) giving 0 to n
// - 1, the interval is 500 to 799 ms, the tilt -45 to 44 degrees and the spin -2 to 1.8 in steps
// of 0.2.
TopDraws replayTick(std::uint64_t seed)
{
    RandomSeed(seed);
    TopDraws d{};
    d.interval = 500 + Random(300);
    d.curve = Random(10);
    d.tilt = Random(90) - 45;
    d.spin = float(Random(20) - 10) / 5;
    d.x = Random(12) - 6;
    d.y = float(Random(5)) - 2.5f;
    return d;
}

class TopViewTest : public EffectTest<TForm6> {
protected:
    void SetUp() override
    {
        setUpEffect(5, 40, [](int) { return QSize(40, 30); });
    }
};

} // namespace

// Seeds picked so that the cases cover a standing card (spin 0), overshooting
// curves and both senses of turning; each case says what it covers.
class TopViewFall : public TopViewTest, public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(TopViewFall, CardDrawsItsPlaceThenFallsOnTheNextTickTurningOnlyWhileFalling)
{
    const std::uint64_t seed = GetParam();
    const TopDraws d = replayTick(seed);
    SCOPED_TRACE(::testing::Message() << "curve " << d.curve << " tilt " << d.tilt << " spin " << d.spin);
    // The replay has used up draws, so the sequence is rewound before the window makes the same
    // ones.
    RandomSeed(seed);
    launch();
    programClock().advance(1000); // first tick: the card is made
    ASSERT_EQ(w->FDisplayImageArray.size(), 1u);
    TImage3D *card = w->FDisplayImageArray[0];
    EXPECT_EQ(w->Timer1->Interval(), d.interval);
    EXPECT_TRUE(card->Visible);
    EXPECT_EQ(card->Scale, (TPoint3D{0.8f, 0.8f, 1}));
    EXPECT_EQ(card->Position, (TPoint3D{float(d.x), d.y, -90}));
    EXPECT_FLOAT_EQ(card->RotationAngle.Z(), TRotation::normalize(float(d.tilt)));
    TFloatAnimation *fall = EffectWindow::FirstFloatAnimation(card, 0);
    ASSERT_NE(fall, nullptr);
    EXPECT_EQ(fall->Interpolation, TInterpolationType(d.curve));
    EXPECT_EQ(fall->AnimationType, TAnimationType::In);
    EXPECT_FLOAT_EQ(fall->TagFloat, d.spin);
    EXPECT_FALSE(fall->Running());
    EXPECT_EQ(w->FQueueImageArray, w->FDisplayImageArray);

    // Count the fall's frames through the card's own handler.
    int frames = 0;
    // The card's own handler is kept and called from the counting one; without that call the card
    // would fall but not turn. The wrapper captures locals by reference, so the fall must not run
    // on after this test body.
    const TNotifyEvent turn = fall->OnProcess;
    ASSERT_TRUE(turn);
    fall->OnProcess = [&](TComponent *s) { ++frames, turn(s); };

    // One millisecond short of the drawn interval, then the last one, pins the start of the fall
    // to the second tick.
    programClock().advance(d.interval - 1);
    EXPECT_EQ(card->Position.Z, -90); // still waiting
    programClock().advance(1);        // second tick: the fall starts
    EXPECT_TRUE(fall->Running());
    EXPECT_TRUE(w->FQueueImageArray.size() == 1 && w->FQueueImageArray[0] != card);
    EXPECT_EQ(w->FTotalDone, 1);
    programClock().advance(1500);
    // The expected height uses the animation's own time, since frames come in steps and may lag
    // the clock. The fall covers 20 units in 3 s: a linear curve at half time would stand at -80.
    EXPECT_NEAR(card->Position.Z,
                -90 + 20 * Interpolate(TInterpolationType(d.curve), TAnimationType::In, fall->CurrentTime() / 3), 1e-3);
    // 3020 ms in all: the 20 ms beyond the fall's 3 s exceed one frame at 60 a second, so the last
    // frame has come.
    programClock().advance(1520);
    EXPECT_FALSE(fall->Running());
    EXPECT_EQ(card->Position.Z, -70);
    EXPECT_EQ(card->Position.X, float(d.x)); // it falls straight
    EXPECT_EQ(card->Position.Y, d.y);
    EXPECT_NEAR(frames, 3 * 60 + 1, 1); // up to 360 degrees at 60 frames a second
    // Uses the counted frames, so the one frame of tolerance above does not matter here. Tilt 10
    // and spin 0.2 over 181 frames rest at 46.2 degrees.
    const float rested = TRotation::normalize(float(d.tilt) + d.spin * float(frames));
    EXPECT_NEAR(card->RotationAngle.Z(), rested, 1e-2);
    programClock().advance(5000);
    EXPECT_EQ(card->RotationAngle.Z(), TRotation::normalize(card->RotationAngle.Z())); // rests, turns no more
    EXPECT_NEAR(card->RotationAngle.Z(), rested, 1e-2);
    EXPECT_EQ(card->Position.Z, -70);
}

namespace {
// Returns the lowest matching seed from 1 to 9999, or 0 if there is none. Each try reseeds the
// shared generator, which does no harm because the test seeds it again itself.
std::uint64_t seedWhere(bool (*wanted)(const TopDraws &))
{
    for (std::uint64_t s = 1; s < 10000; ++s)
        if (wanted(replayTick(s)))
            return s;
    return 0;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(Cases, TopViewFall,
                         ::testing::Values(seedWhere([](const TopDraws &d) { return d.spin == 0; }),
                                           seedWhere([](const TopDraws &d) { return d.spin < -1.5f && d.curve == 8; }),
                                           seedWhere([](const TopDraws &d) { return d.spin > 1.5f && d.curve == 9; }),
                                           seedWhere([](const TopDraws &d) { return d.spin != 0 && d.curve == 0; })));

TEST_F(TopViewTest, ThirtyFirstCardRemovesTheFirstAtOnce)
{
    launch();
    programClock().advance(1000);
    // Tick intervals are random, so the clock goes in single milliseconds to stop right at the
    // wanted tick.
    while (w->FImage3dIndex < 30)
        programClock().advance(1);
    ASSERT_EQ(w->FDisplayImageArray.size(), 30u);
    ObjectGuard first(w->FDisplayImageArray.front());
    TImage3D *second = w->FDisplayImageArray[1];
    while (w->FImage3dIndex < 31) {
        programClock().advance(1);
        // Checked at every step, so that even a brief thirty-first card on the table would show.
        ASSERT_TRUE(w->FDisplayImageArray.size() <= 30u);
    }
    EXPECT_FALSE(first.alive());
    EXPECT_EQ(w->FDisplayImageArray.size(), 30u);
    EXPECT_EQ(w->FDisplayImageArray.front(), second);
    EXPECT_TRUE(w->FDisposeImageArray.empty()); // the table is the only way out
    // The clones in the scene are exactly the cards on the table.
    int clones = 0;
    for (TFmxObject *c : w->Viewport3D1->Children())
        if (c != w->ImageBase && c != w->ImageText && dynamic_cast<TImage3D *>(c))
            ++clones;
    EXPECT_EQ(clones, 30);
}

TEST_F(TopViewTest, CardMadeBeforeACloseWaitsForTheNextLaunch)
{
    launch();
    programClock().advance(1000);
    ASSERT_EQ(w->FDisplayImageArray.size(), 1u);
    TImage3D *card = w->FDisplayImageArray[0];
    // Read before the close: the relaunched timer is expected to tick after this same interval.
    const int interval = w->Timer1->Interval();
    w->FormKeyDown(27);
    EXPECT_FALSE(w->Visible());
    programClock().advance(10000);
    EXPECT_EQ(card->Position.Z, -90);
    EXPECT_EQ(w->FDisplayImageArray.size(), 1u);
    launch(); // toggles the timer back on
    programClock().advance(interval);
    EXPECT_TRUE(EffectWindow::FirstFloatAnimation(card, 0)->Running());
    EXPECT_EQ(w->FDisplayImageArray.size(), 2u);
}

TEST_F(TopViewTest, UnreadablePhotosAreSkippedAndATickWithoutPhotosMakesNoCard)
{
    opts.photos = {writeBytes(dir, "bad.jpg", "broken"), opts.photos[0]};
    launch();
    programClock().advance(1000);
    ASSERT_EQ(w->FDisplayImageArray.size(), 1u);
    EXPECT_EQ(w->FDisplayImageArray[0]->Bitmap.Height() > 0, true);
    opts.photos = {writeBytes(dir, "bad2.jpg", "broken")};
    // This tick still releases the waiting card, which empties the queue, but finds no readable
    // photo to refill it.
    programClock().advance(w->Timer1->Interval());
    EXPECT_EQ(w->FDisplayImageArray.size(), 1u);
    EXPECT_TRUE(w->FQueueImageArray.empty());
    // The index stands at 2 after two ticks with one card on the table, so it is no count of
    // cards.
    EXPECT_EQ(w->FImage3dIndex, 2);
}
