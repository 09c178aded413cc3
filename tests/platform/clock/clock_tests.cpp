// The program clock: frames and timers in time order, intervals, holds, random.
#include "platform/animation/Animation.h"
#include "platform/clock/ProgramClock.h"
#include "platform/clock/Timer.h"
#include "platform/scene/Control3D.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orb;

namespace {

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override { programClock().reset(); }
    ProgramClock &clock() { return programClock(); }
};

// Logs every frame with the program time it ran at.
struct FrameLog : FrameClient {
    std::vector<std::string> *log;
    void Frame(double) override { log->push_back("f@" + std::to_string(int(programClock().nowMs()))); }
};

} // namespace

TEST_F(ClockTest, FramesAndTimersRunInTimeOrderOneAtATime)
{
    std::vector<std::string> log;
    FrameLog frames;
    frames.log = &log;
    clock().addFrameClient(&frames);
    TTimer t;
    t.SetInterval(40);
    t.OnTimer = [&](TComponent *) { log.push_back("t@" + std::to_string(int(clock().nowMs()))); };
    clock().advance(100);
    // Frames at 16.7, 33.3, 50 (a frame before a timer due at the same time), 66.7, 83.3, 100.
    const std::vector<std::string> expected = {"f@16", "f@33", "t@40", "f@50", "f@66", "t@80", "f@83", "f@100"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(clock().frameCount(), 6);
    EXPECT_DOUBLE_EQ(clock().nowMs(), 100);
    clock().removeFrameClient(&frames);

    // Advancing in small pieces gives the same events as one big step.
    log.clear();
    clock().addFrameClient(&frames);
    for (int i = 0; i < 100; ++i)
        clock().advance(1);
    const std::vector<std::string> next = {"f@116", "t@120", "f@133", "f@150", "t@160",
                                           "f@166", "f@183", "f@200", "t@200"};
    EXPECT_EQ(log, next);
    clock().removeFrameClient(&frames);
}

TEST_F(ClockTest, TimerIntervalRules)
{
    std::vector<int> fired;
    TTimer t;
    t.SetEnabled(false);
    t.OnTimer = [&](TComponent *) { fired.push_back(int(clock().nowMs())); };
    clock().advance(5000);
    EXPECT_TRUE(fired.empty()); // off

    // Enabled at 5000 with the default 1000 ms.
    t.SetEnabled(true);
    clock().advance(2500);
    EXPECT_EQ(fired, (std::vector<int>{6000, 7000}));

    // A new interval counts from the moment it is set.
    t.SetInterval(300);
    clock().advance(700);
    EXPECT_EQ(fired, (std::vector<int>{6000, 7000, 7800, 8100}));

    // Set from inside the handler: counts from that tick.
    fired.clear();
    int n = 0;
    t.OnTimer = [&](TComponent *) {
        fired.push_back(int(clock().nowMs()));
        t.SetInterval(500 + 100 * ++n);
    };
    clock().advance(2000);
    EXPECT_EQ(fired, (std::vector<int>{8400, 9000, 9700}));

    // Off and on again restarts the wait; an interval of 0 never fires.
    fired.clear();
    t.SetEnabled(false);
    t.SetEnabled(true);
    t.SetInterval(0);
    clock().advance(5000);
    EXPECT_TRUE(fired.empty());
}

TEST_F(ClockTest, HandlerCanSwitchOtherTimersWithinTheSameStep)
{
    TTimer a, b;
    a.SetInterval(100);
    b.SetInterval(100);
    int bTicks = 0;
    a.OnTimer = [&](TComponent *) { b.SetEnabled(false); };
    b.OnTimer = [&](TComponent *) { ++bTicks; };
    clock().advance(100); // both due at 100: a runs first and switches b off
    EXPECT_EQ(bTicks, 0);
}

TEST_F(ClockTest, HoldStopsProgramTimeAndIsCounted)
{
    TDummy obj;
    auto *a = new TFloatAnimation(&obj);
    a->SetParent(&obj);
    a->SetPropertyName("Position.X");
    a->StopValue = 60;
    a->Duration = 1;
    a->Start();
    TTimer t;
    t.SetInterval(500);
    int ticks = 0;
    double atHoldEnd = -1;
    t.OnTimer = [&](TComponent *) {
        ++ticks;
        const double before = clock().nowMs();
        const float x = obj.Position.X;
        clock().hold(200);
        atHoldEnd = clock().nowMs();
        EXPECT_EQ(before, atHoldEnd);
        EXPECT_EQ(obj.Position.X, x); // nothing moved meanwhile
        EXPECT_TRUE(!clock().isHeld());
    };
    clock().advance(500);
    EXPECT_EQ(ticks, 1);
    EXPECT_DOUBLE_EQ(atHoldEnd, 500);
    EXPECT_DOUBLE_EQ(clock().holdsTotalMs(), 200);
    EXPECT_DOUBLE_EQ(clock().longestHoldMs(), 200);
    EXPECT_NEAR(obj.Position.X, 30, 1e-3);

    // A hold until something is ready waits for it.
    int polls = 0;
    clock().holdUntil([&] { return ++polls >= 3; });
    EXPECT_GE(polls, 3);
}

TEST_F(ClockTest, HoldGoesThroughTheWaiter)
{
    struct Recorder : Waiter {
        std::vector<int> waits;
        bool heldDuringWait = false;
        void waitFor(int ms) override
        {
            waits.push_back(ms);
            heldDuringWait = programClock().isHeld();
        }
        std::vector<int> limits;
        bool waitUntil(const std::function<bool()> &ready, int timeoutMs) override
        {
            limits.push_back(timeoutMs);
            return ready(); // a limit that has run out at once
        }
    };
    auto rec = std::make_shared<Recorder>();
    clock().setWaiter(rec);
    clock().hold(1000);
    clock().hold(0);
    EXPECT_EQ(rec->waits, std::vector<int>{1000});
    EXPECT_TRUE(rec->heldDuringWait);

    // A bounded hold hands its limit to the waiter and says when it ran out;
    // program time has not moved either way.
    const double before = clock().nowMs();
    EXPECT_FALSE(clock().holdUntil([] { return false; }, 10000));
    EXPECT_TRUE(clock().holdUntil([] { return true; }, 10000));
    EXPECT_EQ(rec->limits, std::vector<int>{10000}); // a ready condition needs no wait
    EXPECT_EQ(clock().nowMs(), before);
    EXPECT_FALSE(clock().isHeld());
}

TEST(Random, RangeSeedAndZero)
{
    RandomSeed(42);
    std::vector<int> first;
    for (int i = 0; i < 50; ++i)
        first.push_back(Random(300));
    RandomSeed(42);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(Random(300), first[std::size_t(i)]);
    bool seen[10] = {};
    for (int i = 0; i < 1000; ++i) {
        const int r = Random(10);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 10);
        seen[r] = true;
    }
    for (bool s : seen)
        EXPECT_TRUE(s);
    EXPECT_EQ(Random(0), 0);
    EXPECT_EQ(Random(1), 0);
    EXPECT_EQ(Random(-3), 0);
}

TEST_F(ClockTest, HoldsBetweenTwoFramesAddUpToAStallAndPausesCountApart)
{
    clock().reset();
    TTimer t;
    t.SetInterval(100);
    int ticks = 0;
    t.OnTimer = [&](TComponent *) {
        ++ticks;
        if (ticks == 1) { // three waits for work in one tick: the show stands still for all three
            for (int i = 0; i < 3; ++i)
                clock().noteHoldMs(40);
        } else if (ticks == 2) { // a pause, then one wait
            clock().hold(1000);
            clock().noteHoldMs(50);
        } else if (ticks == 3) {
            clock().noteHoldMs(90);
        }
    };
    t.SetEnabled(true);
    clock().advance(350);
    EXPECT_EQ(ticks, 3);
    EXPECT_DOUBLE_EQ(clock().longestHoldMs(), 1000);
    EXPECT_DOUBLE_EQ(clock().longestStallMs(), 1050);
    EXPECT_DOUBLE_EQ(clock().longestWaitStallMs(), 120); // the 90 of tick 3 came after a frame
    clock().reset();
    EXPECT_DOUBLE_EQ(clock().longestStallMs(), 0);
}

// Paused, no frame or timer runs however long the clock is advanced, and
// nothing is due; resumed, everything goes on from the values it stood at, as
// if the pause had not been.
TEST_F(ClockTest, PauseStopsProgramTimeAndResumeGoesOnWithoutAJump)
{
    TDummy obj;
    auto *a = new TFloatAnimation(&obj);
    a->SetParent(&obj);
    a->SetPropertyName("Position.X");
    a->StopValue = 60;
    a->Duration = 2;
    a->Start();
    TTimer t;
    t.SetInterval(700);
    std::vector<double> firedAt;
    t.OnTimer = [&](TComponent *) { firedAt.push_back(clock().nowMs()); };
    int wakes = 0;
    clock().setOnScheduled([&wakes] { ++wakes; });

    clock().advance(1000);
    const std::int64_t frames = clock().frameCount();
    const float x = obj.Position.X;
    EXPECT_NEAR(x, 30, 1e-3);
    ASSERT_EQ(firedAt, std::vector<double>{700});

    const int wakesBefore = wakes; // a timer's next event tells it too
    clock().setPaused(true);
    EXPECT_TRUE(clock().isPaused());
    EXPECT_EQ(clock().nextDueUnits(), std::nullopt);
    for (int i = 0; i < 600; ++i) {
        clock().advance(1000.0 / ProgramClock::FramesPerSecond);
        clock().advanceFrames(3);
    }
    EXPECT_DOUBLE_EQ(clock().nowMs(), 1000);
    EXPECT_EQ(clock().frameCount(), frames);
    EXPECT_EQ(obj.Position.X, x);
    EXPECT_EQ(firedAt.size(), 1u);
    EXPECT_EQ(wakes, wakesBefore);

    clock().setPaused(false);
    EXPECT_FALSE(clock().isPaused());
    EXPECT_EQ(wakes, wakesBefore + 1) << "a sleeping driver is told";
    EXPECT_TRUE(clock().nextDueUnits().has_value());
    clock().advanceFrames(1);
    EXPECT_EQ(clock().frameCount(), frames + 1);
    EXPECT_NEAR(obj.Position.X, 30 + 0.5, 1e-3); // one frame of 60 units in 2 s
    clock().advance(1000 - 1000.0 / ProgramClock::FramesPerSecond);
    EXPECT_EQ(firedAt, (std::vector<double>{700, 1400}));
    EXPECT_FLOAT_EQ(obj.Position.X, 60);

    // Pausing twice or resuming twice is one pause, one resume; a reset
    // leaves no pause behind.
    const int wakesAfter = wakes;
    clock().setPaused(true);
    clock().setPaused(true);
    clock().setPaused(false);
    clock().setPaused(false);
    EXPECT_EQ(wakes, wakesAfter + 1);
    clock().setPaused(true);
    clock().reset();
    EXPECT_FALSE(clock().isPaused());
}
