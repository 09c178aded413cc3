// The clock driver: ticking while something is shown, and sleeping until the
// next thing is due while nothing is. Wall time is the test's own and the
// driver's timer is fired by hand, so nothing here waits.
#include "platform/animation/Animation.h"
#include "platform/clock/ClockDriver.h"
#include "platform/clock/ProgramClock.h"
#include "platform/clock/Timer.h"
#include "platform/scene/Control3D.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace orb;

namespace {

constexpr qint64 Ms = 1000000; // nanoseconds

class ClockDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "clock_driver_tests";
        static char *argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv); // the driver's timer needs an event dispatcher
        programClock().reset();
        driver = std::make_unique<ClockDriver>(programClock(), nullptr, [this] { return wallNs; });
        driver->setShowing([this] { return shown; });
    }
    void TearDown() override { driver.reset(); }

    // Fires the driver's timer after the wall time it asked for.
    void sleepThrough()
    {
        ASSERT_TRUE(driver->sleepMs().has_value());
        wallNs += *driver->sleepMs() * Ms;
        driver->timeout();
    }

    TFloatAnimation *animation(TDummy &on, double seconds)
    {
        auto *a = new TFloatAnimation(&on);
        a->SetParent(&on);
        a->SetPropertyName("Position.X");
        a->StopValue = 60;
        a->Duration = float(seconds);
        return a;
    }

    qint64 wallNs = 0;
    bool shown = false;
    std::unique_ptr<ClockDriver> driver;
};

} // namespace

// A hidden window's animation ends 2.5 s on: the driver asks to be woken once,
// after 2.5 s, not every few milliseconds; the handler then runs at 2.5 s of
// program time, every frame before it having run. A launch has it tick at
// once, and program time goes on from where it stood, not by the wall time
// slept.
TEST_F(ClockDriverTest, HiddenItSleepsUntilAnAnimationEndsAndALaunchWakesItAtOnce)
{
    TDummy obj;
    TFloatAnimation *a = animation(obj, 2.5);
    double finishedAt = -1;
    a->OnFinish = [&](TComponent *) { finishedAt = programClock().nowMs(); };
    a->Start();

    driver->start();
    EXPECT_FALSE(driver->ticking());
    EXPECT_EQ(driver->sleepMs(), 2500);
    sleepThrough();
    EXPECT_DOUBLE_EQ(finishedAt, 2500);
    EXPECT_EQ(programClock().frameCount(), 150);
    EXPECT_FLOAT_EQ(obj.Position.X, 60);
    EXPECT_FALSE(driver->ticking());
    EXPECT_EQ(driver->sleepMs(), std::nullopt) << "nothing is due: asleep until woken";

    wallNs += 60000 * Ms; // a minute on, an effect is launched
    shown = true;
    driver->showingChanged();
    EXPECT_TRUE(driver->ticking());
    wallNs += 20 * Ms;
    driver->timeout();
    EXPECT_NEAR(programClock().nowMs(), 2500 + 20, ClockDriver::MaxCatchUpMs);

    shown = false;
    driver->showingChanged();
    EXPECT_FALSE(driver->ticking());
}

// What wakes a sleeping driver, and when: an animation's end (with its delay
// and its way back), a timer with a handler; a loop, a paused animation, a
// timer with no handler or one that says it has nothing to do never do.
TEST_F(ClockDriverTest, WhatIsDueDecidesHowLongItSleeps)
{
    struct Case {
        const char *name;
        std::function<void(TDummy &, TTimer &)> setUp;
        std::optional<int> sleepMs;
    };
    const Case cases[] = {
        {"nothing", [](TDummy &, TTimer &) {}, std::nullopt},
        {"one animation", [this](TDummy &o, TTimer &) { animation(o, 0.5)->Start(); }, 500},
        {"delayed, there and back",
         [this](TDummy &o, TTimer &) {
             TFloatAnimation *a = animation(o, 0.5);
             a->Delay = 1;
             a->AutoReverse = true;
             a->Start();
         },
         2000},
        {"a loop",
         [this](TDummy &o, TTimer &) {
             TFloatAnimation *a = animation(o, 0.5);
             a->Loop = true;
             a->Start();
         },
         std::nullopt},
        {"paused",
         [this](TDummy &o, TTimer &) {
             TFloatAnimation *a = animation(o, 0.5);
             a->Start();
             a->Pause = true;
         },
         std::nullopt},
        {"a timer with a handler",
         [](TDummy &, TTimer &t) {
             t.OnTimer = [](TComponent *) {};
             t.SetInterval(300);
             t.SetEnabled(true);
         },
         300},
        {"a timer with no handler",
         [](TDummy &, TTimer &t) {
             t.SetInterval(300);
             t.SetEnabled(true);
         },
         std::nullopt},
        {"a timer with nothing to do",
         [](TDummy &, TTimer &t) {
             t.OnTimer = [](TComponent *) {};
             t.HasWork = [] { return false; };
             t.SetInterval(200);
             t.SetEnabled(true);
         },
         std::nullopt},
        {"the earlier of two",
         [this](TDummy &o, TTimer &t) {
             animation(o, 1)->Start();
             t.OnTimer = [](TComponent *) {};
             t.SetInterval(700);
             t.SetEnabled(true);
         },
         700},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        programClock().reset();
        driver = std::make_unique<ClockDriver>(programClock(), nullptr, [this] { return wallNs; });
        driver->setShowing([this] { return shown; });
        TDummy obj;
        TTimer timer;
        timer.SetEnabled(false);
        c.setUp(obj, timer);
        driver->start();
        EXPECT_FALSE(driver->ticking());
        EXPECT_EQ(driver->sleepMs(), c.sleepMs);
        driver.reset();
    }
}

// Asleep with nothing due, a control switches a timer on: the driver plans
// again and wakes for its first event, then for each after it, one interval
// apart, each at the program time it is due.
TEST_F(ClockDriverTest, ATimerSwitchedOnWhileItSleepsIsWokenForOnTime)
{
    TTimer timer;
    timer.SetEnabled(false);
    std::vector<double> firedAt;
    timer.OnTimer = [&](TComponent *) { firedAt.push_back(programClock().nowMs()); };
    timer.SetInterval(400);
    driver->start();
    EXPECT_EQ(driver->sleepMs(), std::nullopt);

    wallNs += 5000 * Ms;
    timer.SetEnabled(true);
    EXPECT_EQ(driver->sleepMs(), 400);
    for (int i = 0; i < 3; ++i)
        sleepThrough();
    EXPECT_EQ(firedAt, (std::vector<double>{400, 800, 1200}));
}

// While something is shown nothing changes: a tick every few milliseconds,
// program time moving with wall time, a stall dropped beyond a few frames.
TEST_F(ClockDriverTest, ShownItTicksWithWallTime)
{
    shown = true;
    driver->start();
    EXPECT_TRUE(driver->ticking());
    for (int i = 0; i < 25; ++i) {
        wallNs += ClockDriver::TickMs * Ms;
        driver->timeout();
    }
    EXPECT_NEAR(programClock().nowMs(), 100, 1000.0 / ProgramClock::FramesPerSecond);
    wallNs += 1000 * Ms; // a stall
    driver->timeout();
    EXPECT_LE(programClock().nowMs(), 100 + ClockDriver::MaxCatchUpMs + 1000.0 / ProgramClock::FramesPerSecond);
}

// Shown, it wakes when the clock's next frame is due, so a window shows a
// frame for every frame of the clock while drawing keeps up (a coarser beat
// showed 50 a second, every fifth a double step), and as many as drawing
// allows when it does not, program time keeping to wall time either way.
TEST_F(ClockDriverTest, ShownItWakesForEveryFrameOfTheClock)
{
    struct Case {
        double drawMs; // the wall time each repaint takes
        int frames;    // shown in a second
        int mostStep;  // program frames one shown frame may move on
    };
    for (const Case c : {Case{0, 60, 1}, Case{12, 60, 1}, Case{16, 60, 1}, Case{25, 40, 2}}) {
        programClock().reset();
        driver = std::make_unique<ClockDriver>(programClock(), nullptr, [this] { return wallNs; });
        driver->setShowing([] { return true; });
        int shown = 0, mostStep = 0;
        std::int64_t framesBefore = programClock().frameCount();
        driver->setRepaint([&] {
            ++shown;
            mostStep = std::max(mostStep, int(programClock().frameCount() - framesBefore));
            framesBefore = programClock().frameCount();
            wallNs += qint64(c.drawMs * Ms);
        });
        wallNs = 0;
        driver->start();
        while (wallNs < 1000 * Ms) {
            ASSERT_TRUE(driver->tickMs().has_value());
            wallNs += *driver->tickMs() * Ms;
            driver->timeout();
        }
        EXPECT_NEAR(shown, c.frames, 1) << "drawing " << c.drawMs << " ms";
        EXPECT_LE(mostStep, c.mostStep) << "drawing " << c.drawMs << " ms";
        // Behind by at most a frame and the drawing since the last step.
        EXPECT_NEAR(programClock().nowMs(), double(wallNs) / Ms, 1000.0 / ProgramClock::FramesPerSecond + c.drawMs)
            << "drawing " << c.drawMs << " ms";
    }
}

// A shown window's show paused: the driver stops ticking and asks to be woken
// by nobody; program time stands for the minute paused. Resumed, it ticks at
// once and program time goes on by the wall time since the resume only.
TEST_F(ClockDriverTest, PausedItSleepsAndResumedItOwesNoTimePaused)
{
    TDummy obj;
    TFloatAnimation *a = animation(obj, 10);
    a->Start();
    shown = true;
    driver->start();
    ASSERT_TRUE(driver->ticking());
    for (int i = 0; i < 50; ++i) {
        wallNs += 20 * Ms;
        driver->timeout();
    }
    const double before = programClock().nowMs();
    EXPECT_NEAR(before, 1000, ClockDriver::MaxCatchUpMs);
    const float x = obj.Position.X;

    programClock().setPaused(true);
    wallNs += 20 * Ms;
    driver->timeout(); // the tick that finds it paused
    EXPECT_FALSE(driver->ticking());
    EXPECT_EQ(driver->sleepMs(), std::nullopt);
    wallNs += 60000 * Ms;
    driver->showingChanged(); // another window shown meanwhile: still paused
    EXPECT_FALSE(driver->ticking());
    EXPECT_DOUBLE_EQ(programClock().nowMs(), before);
    EXPECT_EQ(obj.Position.X, x);

    programClock().setPaused(false);
    EXPECT_TRUE(driver->ticking());
    wallNs += 20 * Ms;
    driver->timeout();
    EXPECT_NEAR(programClock().nowMs(), before + 20, ClockDriver::MaxCatchUpMs);
    EXPECT_NEAR(obj.Position.X, x + 60 * 0.02f / 10, 0.2f);
}
