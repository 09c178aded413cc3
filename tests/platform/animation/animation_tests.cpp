// Property animations driven frame by frame on the program clock.
#include "platform/animation/Animation.h"
#include "platform/animation/PropertyBinding.h"
#include "platform/scene/Control3D.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace orb;

namespace {

// The handlers set up by make() write into this fixture, so a test can read how often they ran, in
// what order, and what Running() said inside them. Time passes only through frames(), 60 of them
// to a second.
class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override { programClock().reset(); }

    // A fresh object with one animation on Position.X, 0 -> 60 in 1 s.
    TFloatAnimation *make()
    {
        // A second call replaces the object and destroys the earlier one together with its
        // animation, so a pointer from an earlier make() must not be used afterwards.
        obj = std::make_unique<TDummy>();
        auto *a = new TFloatAnimation(obj.get());
        a->SetParent(obj.get());
        a->SetPropertyName("Position.X");
        // With 60 units in 60 frames the linear value equals the number of frames run, which makes
        // the expected values easy to read.
        a->StartValue = 0;
        a->StopValue = 60;
        a->Duration = 1;
        a->OnProcess = [this, a](TComponent *) {
            ++processCalls;
            log += "P";
            runningInProcess = a->Running();
        };
        a->OnFinish = [this, a](TComponent *) {
            ++finishCalls;
            log += "F";
            runningInFinish = a->Running();
        };
        return a;
    }
    void frames(int n) { programClock().advanceFrames(n); }

    std::unique_ptr<TDummy> obj;
    int processCalls = 0;
    int finishCalls = 0;
    bool runningInProcess = false;
    // Starts as true, and its counterpart as false, so that the checks pass only if the handlers
    // really ran and changed both.
    bool runningInFinish = true;
    std::string log;
};

} // namespace

// One run per row: configure, start, advance some frames, look at the result.
TEST_F(AnimationTest, RunsAsConfigured)
{
    // Each row states the frames to run after the start and what must be seen then: x, the calls
    // of OnProcess and OnFinish, and whether it still runs.
    struct Row {
        const char *what;
        std::function<void(TFloatAnimation *)> configure;
        int frames;
        float x;
        // The start itself does a frame, so without a delay n frames give n + 1 calls of
        // OnProcess: 30 frames give 31. After the end the count stands still, which is why 90
        // frames still give 61.
        int process, finish;
        bool running;
    };
    // Some values worked out: quadratic half way is 0.5 * 0.5 * 60 = 15. From the current value it
    // is 77 - 17 / 2 = 68.5. A loop at frame 90 is 30 frames into its second run, and with
    // auto-reverse frame 75 is 15 frames into the way back, so 45.
    const Row rows[] = {
        {"start does the first frame when there is no delay", [](auto *) {}, 0, 0, 1, 0, true},
        {"linear half way", [](auto *) {}, 30, 30, 31, 0, true},
        {"ends on the stop value", [](auto *) {}, 60, 60, 61, 1, false},
        {"nothing after the end", [](auto *) {}, 90, 60, 61, 1, false},
        {"quadratic in, half way", [](auto *a) { a->Interpolation = TInterpolationType::Quadratic; }, 30, 15, 31, 0,
         true},
        {"a tiny duration completes at once, delay ignored",
         [](auto *a) {
             // Short enough to finish within the start: the stop value, one OnProcess and one
             // OnFinish come before any frame has run, and the delay of 5 s is not waited for.
             a->Duration = 0.0005f;
             a->Delay = 5;
         },
         0, 60, 1, 1, false},
        {"waits its delay untouched", [](auto *a) { a->Delay = 0.5f; }, 29, 77, 0, 0, true},
        {"first frame after the delay sets the start value", [](auto *a) { a->Delay = 0.5f; }, 30, 0, 1, 0, true},
        {"delay then half way", [](auto *a) { a->Delay = 0.5f; }, 60, 30, 31, 0, true},
        {"start from the current value", [](auto *a) { a->StartFromCurrent = true; }, 30, 77 + (60 - 77) * 0.5f, 31, 0,
         true},
        {"loop starts over", [](auto *a) { a->Loop = true; }, 90, 30, 91, 0, true},
        {"loop with auto-reverse runs back", [](auto *a) { a->Loop = a->AutoReverse = true; }, 75, 45, 76, 0, true},
        {"auto-reverse alone: forward", [](auto *a) { a->AutoReverse = true; }, 60, 60, 61, 0, true},
        {"auto-reverse alone: back and done", [](auto *a) { a->AutoReverse = true; }, 120, 0, 121, 1, false},
        {"pause holds it", [](auto *a) { a->Pause = true; }, 30, 0, 1, 0, true},
        // Durations and delays of whole frames that a 32-bit float cannot hold
        // exactly end (and start) on that very frame, not one later.
        {"0.1 s ends on frame 6", [](auto *a) { a->Duration = 0.1f; }, 6, 60, 7, 1, false},
        {"0.1 s runs on frame 5", [](auto *a) { a->Duration = 0.1f; }, 5, 50, 6, 0, true},
        {"0.2 s ends on frame 12", [](auto *a) { a->Duration = 0.2f; }, 12, 60, 13, 1, false},
        {"0.3 s ends on frame 18", [](auto *a) { a->Duration = 0.3f; }, 18, 60, 19, 1, false},
        {"0.8 s ends on frame 48", [](auto *a) { a->Duration = 0.8f; }, 48, 60, 49, 1, false},
        {"1.2 s ends on frame 72", [](auto *a) { a->Duration = 1.2f; }, 72, 60, 73, 1, false},
        {"3.2 s ends on frame 192", [](auto *a) { a->Duration = 3.2f; }, 192, 60, 193, 1, false},
        {"a 0.2 s delay ends on frame 12",
         [](auto *a) {
             // The 12 frames are used up by the delay, so frame 12 is the first of the run: x goes
             // from 77 to the start value with one OnProcess.
             a->Duration = 0.2f;
             a->Delay = 0.2f;
         },
         12, 0, 1, 0, true},
        {"a 0.3 s delay then 0.1 s ends on frame 24",
         [](auto *a) {
             // 18 frames of delay and 6 of running make 24. OnProcess runs on frames 18 to 24,
             // both included, which makes 7 calls.
             a->Duration = 0.1f;
             a->Delay = 0.3f;
         },
         24, 60, 7, 1, false},
        {"a 1.2 s delay waits on frame 71",
         [](auto *a) {
             // The delay is 72 frames long, so on frame 71 nothing may have been written. The row
             // catches a rounding that lets a delay end one frame early.
             a->Duration = 0.2f;
             a->Delay = 1.2f;
         },
         71, 77, 0, 0, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        // The rows share one fixture, so the clock is reset by hand for each, and the counters
        // too, since SetUp leaves those alone.
        SetUp();
        processCalls = finishCalls = 0;
        TFloatAnimation *a = make();
        // 77 lies outside the range from 0 to 60, so a property that has not been written yet can
        // be told from one set to the start value.
        obj->Position.X = 77;
        r.configure(a);
        // Comes after configure, because the start already does the first frame and has to find
        // the delay, curve and duration in place.
        a->SetEnabled(true);
        frames(r.frames);
        EXPECT_NEAR(obj->Position.X, r.x, 1e-3);
        EXPECT_EQ(processCalls, r.process);
        EXPECT_EQ(finishCalls, r.finish);
        EXPECT_EQ(a->Running(), r.running);
    }
}

TEST_F(AnimationTest, AutoReverseTurnsAtTheStopValue)
{
    TFloatAnimation *a = make();
    a->AutoReverse = true;
    a->Start();
    frames(45);
    EXPECT_NEAR(obj->Position.X, 45, 1e-3);
    // 15 frames reach the top at 60 and 15 more lead back down to 45, the same value as before but
    // from the other side.
    frames(15 + 15);
    EXPECT_NEAR(obj->Position.X, 45, 1e-3); // on the way back
}

TEST_F(AnimationTest, EnabledStartsStopsAndStaysOnAfterTheEnd)
{
    TFloatAnimation *a = make();
    a->SetEnabled(true);
    frames(30);
    // Setting the value it already has must not start the run again; x would then fall back to 0.
    a->SetEnabled(true); // the value it has: no restart
    EXPECT_NEAR(obj->Position.X, 30, 1e-3);
    frames(30);
    EXPECT_FALSE(a->Running());
    EXPECT_TRUE(a->Enabled());
    a->SetEnabled(true); // still enabled: nothing
    EXPECT_FALSE(a->Running());
    // The run is over but Enabled stayed on, so it takes a change to off and back to on to start
    // it through this property.
    a->SetEnabled(false);
    a->SetEnabled(true); // off and on again: runs from the beginning
    EXPECT_TRUE(a->Running());
    EXPECT_NEAR(obj->Position.X, 0, 1e-3);

    // An explicit start runs again from the beginning, running or not, and
    // leaves Enabled on; the interrupted run does not finish.
    frames(20);
    // The natural end above has already counted one finish. Cleared here so that the checks below
    // see just the interrupted run and the stop.
    finishCalls = 0;
    a->Start();
    EXPECT_NEAR(obj->Position.X, 0, 1e-3);
    EXPECT_EQ(finishCalls, 0);
    // Switching off in the middle of a run ends it the way Stop() does, so OnFinish is called
    // once.
    a->SetEnabled(false);
    EXPECT_EQ(finishCalls, 1);
    // Start() also works while Enabled is off and switches it on.
    a->Start();
    EXPECT_TRUE(a->Enabled());
    EXPECT_TRUE(a->Running());
}

TEST_F(AnimationTest, StoppingJumpsToTheStopValueThenProcessThenFinish)
{
    TFloatAnimation *a = make();
    a->Start();
    frames(10);
    // Clears the letters of the first ten frames, so the log holds just what Stop() causes.
    log.clear();
    a->Stop();
    EXPECT_EQ(obj->Position.X, 60);
    EXPECT_EQ(log, "PF");
    EXPECT_FALSE(a->Running());
    a->Stop(); // not running: nothing
    EXPECT_EQ(log, "PF");

    // At a natural end OnProcess still sees it running, OnFinish no longer.
    a->Start();
    frames(60);
    EXPECT_TRUE(runningInProcess);
    EXPECT_FALSE(runningInFinish);
}

TEST_F(AnimationTest, NeverStartsOnAnInvisibleParentOrAnUnboundName)
{
    TFloatAnimation *a = make();
    // Hidden before the start: the animation must not even do its first frame, so OnProcess stays
    // silent.
    obj->Visible = false;
    a->SetEnabled(true);
    frames(10);
    EXPECT_FALSE(a->Running());
    EXPECT_EQ(obj->Position.X, 0);
    EXPECT_EQ(processCalls, 0);

    // An empty name, an unknown one, an unknown part of a known property, and a colour name given
    // to a float animation: none of them leads to a float property.
    for (const char *name : {"", "Nothing", "Position.W", "Color"}) {
        SCOPED_TRACE(name);
        TFloatAnimation *b = make();
        b->SetPropertyName(name);
        EXPECT_FALSE(b->IsBound());
        b->Start();
        // A zero duration would otherwise finish inside Start(), so the missing binding has to be
        // noticed before that shortcut.
        b->Duration = 0; // not even an instant one
        b->Start();
        frames(5);
        EXPECT_FALSE(b->Running());
        EXPECT_EQ(processCalls, 0);
    }
}

TEST_F(AnimationTest, HidingTheParentStopsItAtTheNextFrame)
{
    TFloatAnimation *a = make();
    a->Start();
    frames(10);
    // Changing Visible does nothing to the animation by itself. The next frame notices it and ends
    // the run as Stop() would: stop value, OnProcess, OnFinish.
    obj->Visible = false;
    EXPECT_TRUE(a->Running());
    log.clear();
    frames(1);
    EXPECT_FALSE(a->Running());
    EXPECT_EQ(obj->Position.X, 60);
    EXPECT_EQ(log, "PF");
}

// Handlers may delete objects while the clock is going through its running animations. The clock
// must then skip an animation destroyed earlier in the same frame and must not touch one that
// destroyed itself.
TEST_F(AnimationTest, CallbacksMayDestroyAnimationsAndTheirParents)
{
    // Two objects animate together; the first one's handlers destroy the
    // second object (mid-frame) and then its own object.
    programClock().reset();
    auto first = std::make_unique<TDummy>();
    auto *second = new TDummy;
    auto *a = new TFloatAnimation(first.get());
    a->SetParent(first.get());
    auto *b = new TFloatAnimation(second);
    b->SetParent(second);
    for (TFloatAnimation *x : {a, b}) {
        x->SetPropertyName("Position.Y");
        x->StopValue = 1;
        x->Duration = 0.5f;
    }
    int bCalls = 0;
    b->OnProcess = [&](TComponent *) { ++bCalls; };
    a->OnProcess = [&](TComponent *) {
        // The clock was reset above, so this is the third frame of the run. The check of second
        // keeps the delete from happening twice.
        if (second && programClock().frameCount() == 3) {
            delete second;
            second = nullptr;
        }
    };
    TDummy *firstRaw = first.get();
    // This destroys the object, the animation a and with it the handler that is running, so
    // nothing may follow the reset in here.
    a->OnFinish = [&](TComponent *) { first.reset(); };
    // a is started first and therefore runs before b in each frame. The call counts below depend
    // on that order.
    a->Start();
    b->Start();
    // The one call comes from the first frame that Start() does at once.
    EXPECT_EQ(bCalls, 1);
    programClock().advanceFrames(3);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(bCalls, 3); // frames 1 and 2; frame 3 ran a first
    // The run of a lasts 30 frames, so its end and the destruction of first fall within these 60.
    programClock().advanceFrames(60);
    EXPECT_EQ(first, nullptr);
    (void)firstRaw;
}

// Starting again from OnFinish is how a turn can follow a turn without a gap. The new run does its
// first frame on the frame that ended the old one, so four runs take exactly 240 frames.
TEST_F(AnimationTest, FinishHandlerMayStartTheNextRun)
{
    TFloatAnimation *a = make();
    int turns = 0;
    a->OnFinish = [&](TComponent *) {
        ++turns;
        a->Start();
    };
    a->Start();
    frames(60 * 4);
    EXPECT_EQ(turns, 4);
    EXPECT_TRUE(a->Running());
    frames(30);
    EXPECT_NEAR(obj->Position.X, 30, 1e-3);
}

// Each colour channel is interpolated by itself. One way takes 120 frames, so the top is reached
// at 120 and the start colour again at 240.
TEST_F(AnimationTest, ColourAnimationPulsesTheBackground)
{
    TViewport3D vp;
    auto *pulse = new TColorAnimation(&vp);
    pulse->SetParent(&vp);
    pulse->SetPropertyName("Color");
    pulse->StartValue = 0xFF000000;
    pulse->StopValue = 0xFF00C8FF;
    pulse->Duration = 2;
    pulse->Loop = pulse->AutoReverse = true;
    pulse->SetEnabled(true);
    EXPECT_EQ(vp.Color, 0xFF000000u);
    frames(60); // half way up, linear
    // Half of C8 (200) is 100, or 64 in hex. Half of FF is 127.5, which is rounded up to 80 in
    // hex.
    EXPECT_EQ(vp.Color, 0xFF006480u);
    frames(60);
    EXPECT_EQ(vp.Color, 0xFF00C8FFu);
    frames(120); // back down, and it never finishes
    EXPECT_EQ(vp.Color, 0xFF000000u);
    EXPECT_TRUE(pulse->Running());
    // New colours take effect from the next frame on.
    pulse->StopValue = 0xFFFF0000;
    // A new cycle began at frame 240, so 60 frames later it is half way up towards the new stop
    // colour: red is 80 in hex.
    frames(60);
    EXPECT_EQ(vp.Color, 0xFF800000u);
}

TEST(Curves, EveryKindRunsFromZeroToOne)
{
    using K = TInterpolationType;
    // The loop takes Bounce as the last kind. A kind declared after it would not be tested until
    // this limit is changed.
    for (int k = 0; k <= int(K::Bounce); ++k) {
        for (TAnimationType t : {TAnimationType::In, TAnimationType::Out, TAnimationType::InOut}) {
            SCOPED_TRACE(std::string(InterpolationName(K(k))) + " " + AnimationTypeName(t));
            EXPECT_NEAR(Interpolate(K(k), t, 0), 0, 1e-6);
            EXPECT_NEAR(Interpolate(K(k), t, 1), 1, 1e-6);
            // Joining an In and an Out half gives a curve that passes the middle at half time.
            // Bounce and Elastic are left out of this check.
            if (t == TAnimationType::InOut && K(k) != K::Bounce && K(k) != K::Elastic) {
                EXPECT_NEAR(Interpolate(K(k), t, 0.5), 0.5, 1e-3);
            }
        }
    }
    // In starts slow, Out starts fast.
    EXPECT_LT(Interpolate(K::Cubic, TAnimationType::In, 0.3), 0.3);
    // For a cubic curve In gives 0.3 to the third power, 0.027, and Out gives 1 - 0.343 = 0.657.
    EXPECT_GT(Interpolate(K::Cubic, TAnimationType::Out, 0.3), 0.3);
    // Back and Elastic leave the range on the way.
    EXPECT_LT(Interpolate(K::Back, TAnimationType::In, 0.2), 0);
    double lo = 0, hi = 1;
    // hi starts at 1, the end value, so it grows only if the curve overshoots on the way.
    for (int i = 1; i < 100; ++i) {
        const double v = Interpolate(K::Elastic, TAnimationType::Out, i / 100.0);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_GT(hi, 1.0);
}

// Writes through the accessor and reads the field directly, then the other way round, so a name
// tied to the wrong member or a get and set that disagree both show up.
TEST(Binding, NamesResolveToTheirProperty)
{
    TCamera cam;
    struct Row {
        const char *name;
        std::function<float()> read;
    } rows[] = {
        {"Position.X", [&] { return cam.Position.X; }},
        {"Position.Y", [&] { return cam.Position.Y; }},
        {"Position.Z", [&] { return cam.Position.Z; }},
        {"RotationAngle.X", [&] { return cam.RotationAngle.X(); }},
        {"RotationAngle.Y", [&] { return cam.RotationAngle.Y(); }},
        {"RotationAngle.Z", [&] { return cam.RotationAngle.Z(); }},
        {"Scale.X", [&] { return cam.Scale.X; }},
        {"Scale.Y", [&] { return cam.Scale.Y; }},
        {"Scale.Z", [&] { return cam.Scale.Z; }},
        {"Opacity", [&] { return cam.Opacity; }},
        {"Width", [&] { return cam.Width; }},
        {"Height", [&] { return cam.Height; }},
        {"Depth", [&] { return cam.Depth; }},
        {"AngleOfView", [&] { return cam.AngleOfView; }},
    };
    // Grows by 7 with each row, so no two properties are given the same value. The last one is 11
    // + 13 * 7 = 102, and the angles stay well below a full circle.
    float v = 11;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const FloatAccessor acc = FindFloatProperty(&cam, r.name);
        ASSERT_NE(acc.set, nullptr);
        acc.set(&cam, v);
        EXPECT_FLOAT_EQ(r.read(), v);
        EXPECT_FLOAT_EQ(acc.get(&cam), v);
        v += 7;
    }
    TDummy d;
    // What a name finds depends on the object: a plain TDummy has no AngleOfView. Names must also
    // match in upper and lower case.
    EXPECT_EQ(FindFloatProperty(&d, "AngleOfView").set, nullptr);
    EXPECT_EQ(FindFloatProperty(&d, "position.x").set, nullptr);
    TViewport3D vp;
    EXPECT_NE(FindColorProperty(&vp, "Color").set, nullptr);
    EXPECT_EQ(FindColorProperty(&d, "Color").set, nullptr);
}

// The binding must be made anew for the copy. If it were taken over from the original, running the
// copied animation would move the wrong object.
TEST_F(AnimationTest, CloneIsBoundToItsOwnParent)
{
    TFloatAnimation *a = make();
    TComponent owner;
    auto *copy = static_cast<TDummy *>(obj->Clone(&owner));
    // The animation is the one child given to the object in make(), so its copy is child 0 of the
    // clone.
    auto *ca = static_cast<TFloatAnimation *>(copy->Child(0));
    ca->Start();
    frames(60);
    EXPECT_EQ(copy->Position.X, 60);
    EXPECT_EQ(obj->Position.X, 0);
    EXPECT_FALSE(a->Running());
    delete copy;
}
