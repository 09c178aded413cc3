// Frame phases: the stopwatch on a hand-driven clock, the breakdowns
// FrameStats keeps (fed phase durations by hand), and the view charging every
// moment of its frame to a phase.
#include "RenderTestScene.h"
#include "platform/render/EffectView.h"
#include "platform/render/FramePhases.h"
#include "platform/render/FrameStats.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

using namespace orb;
using namespace orb::test;

namespace {

// Nanoseconds in a millisecond: the clocks and frame times here count whole nanoseconds, while
// phases and intervals are read in milliseconds.
constexpr std::int64_t kMs = 1'000'000;

// The five durations are milliseconds in the order tick, list, upload, draw, swap. All are plain
// doubles, so two swapped arguments would still compile and charge the wrong phase.
FramePhases Phases(double tick, double list, double upload, double draw, double swap)
{
    FramePhases p;
    p[FramePhase::Tick] = tick;
    p[FramePhase::List] = list;
    p[FramePhase::Upload] = upload;
    p[FramePhase::Draw] = draw;
    p[FramePhase::Swap] = swap;
    return p;
}

} // namespace

TEST(FramePhases, TheStopwatchChargesEachLapToItsPhaseAndStartsOverWhenTaken)
{
    std::int64_t now = 5 * kMs;
    // The clock reads now by reference, so adding to now below is how time passes for the
    // stopwatch.
    PhaseStopwatch watch([&now] { return now; });
    watch.start();
    now += 2 * kMs;
    watch.lap(FramePhase::List);
    now += 1 * kMs;
    watch.lap(FramePhase::Upload);
    now += 3 * kMs;
    watch.lap(FramePhase::List); // a phase may come back: it adds up
    now += 10 * kMs;
    watch.lap(FramePhase::Draw);
    // Tick time is handed in as a ready duration and leaves the running lap alone: the Swap lap
    // that follows still measures just the half millisecond since Draw.
    watch.add(FramePhase::Tick, 7.5);
    now += kMs / 2;
    watch.lap(FramePhase::Swap);
    // List is 2 + 3 = 5 from its two laps, and 7.5 is the tick that was added without the clock
    // moving.
    EXPECT_EQ(watch.take(), Phases(7.5, 5, 1, 10, 0.5));

    EXPECT_EQ(watch.phases(), FramePhases());
    watch.start(); // time between frames is nobody's
    now += 4 * kMs;
    watch.lap(FramePhase::Draw);
    EXPECT_EQ(watch.take(), Phases(0, 0, 0, 4, 0));
    EXPECT_STREQ(FramePhaseName(FramePhase::Upload), "upload");
    EXPECT_DOUBLE_EQ(Phases(1, 2, 3, 4, 5).sum(), 15);
}

// Each case replays a list of frames through FrameStats and checks both worst frames, their length
// together with the phases that came with that very frame.
TEST(FrameStats, KeepsTheBreakdownOfTheWorstNewPictureFrameAndOfTheWorstUnheldFrame)
{
    struct Frame {
        double ms;     // since the frame before
        double heldMs; // of it, program clock holds
        bool newPicture;
        FramePhases phases;
    };
    struct Case {
        const char *name;
        std::vector<Frame> frames; // after a baseline frame
        // The expected results; left empty they stand for zero milliseconds and zero phases.
        FrameBreakdown newPicture;
        FrameBreakdown unheld;
    };
    const FramePhases a = Phases(30, 2, 1, 15, 4);
    const FramePhases b = Phases(0.5, 1, 0, 16, 3);
    const FramePhases c = Phases(200, 3, 2, 18, 5);
    // In the second case the 700 ms frame was held for 500. It drops out of both results
    // altogether: even the 200 ms left after the hold, though longer than 60, do not count.
    const std::vector<Case> cases = {
        {"the longest new-picture frame, not the longest frame",
         {{20, 0, false, b}, {60, 0, true, a}, {300, 0, false, c}, {40, 0, true, b}},
         {60, a},
         {300, c}},
        {"a new-picture frame a hold stretched is no candidate",
         {{60, 0, true, a}, {700, 500, true, c}, {20, 0, false, b}},
         {60, a},
         {60, a}},
        {"the later of two equal frames does not replace the first",
         {{60, 0, true, a}, {60, 0, true, c}},
         {60, a},
         {60, a}},
        {"no new picture: zeros", {{20, 0, false, b}, {25, 0, false, a}}, {}, {25, a}},
        {"the worst new-picture frame is the worst frame", {{20, 0, false, b}, {228, 0, true, c}}, {228, c}, {228, c}},
    };
    for (const Case &k : cases) {
        FrameStats s;
        s.start();
        // The baseline frame: its phases belong to no interval.
        s.frameShown(0, 0, Phases(900, 900, 900, 900, 900));
        // Marking the baseline as a new picture must have no effect, since no interval ends at it;
        // the case that expects zeros relies on this.
        s.noteNewPicture();
        std::int64_t now = 0;
        double holds = 0;
        for (const Frame &f : k.frames) {
            // Frame times are absolute, so the intervals are summed up: 20 and then 60 ms are
            // shown at 20 and 80 ms.
            now += std::int64_t(f.ms * double(kMs));
            // The hold time passed on is a running total too. In the second case it goes 0, 500,
            // 500, so the last frame counts as unheld.
            holds += f.heldMs;
            s.frameShown(now, holds, f.phases);
            // The mark applies to the frame just shown, so it has to come after frameShown.
            if (f.newPicture)
                s.noteNewPicture();
        }
        EXPECT_DOUBLE_EQ(s.worstNewPicture().ms, k.newPicture.ms) << k.name;
        EXPECT_EQ(s.worstNewPicture().phases, k.newPicture.phases) << k.name;
        // The plain maximum must agree with the breakdown's own length.
        EXPECT_DOUBLE_EQ(s.newPictureMsMax(), k.newPicture.ms) << k.name;
        EXPECT_DOUBLE_EQ(s.worstUnheld().ms, k.unheld.ms) << k.name;
        EXPECT_EQ(s.worstUnheld().phases, k.unheld.phases) << k.name;
        EXPECT_DOUBLE_EQ(s.frameMsMaxUnheld(), k.unheld.ms) << k.name;
    }
}

TEST(FrameStats, PrintsBothBreakdownsWithWhatNoPhaseAccountsFor)
{
    struct Case {
        const char *name;
        FramePhases newPicture; // of a 212.4 ms frame
        FramePhases other;      // of a 250 ms frame without a new picture
        const char *line;
    };
    // The rest is the interval minus the sum of its phases: 250 - 15 = 235 in the first case,
    // 212.4 - 222.4 = -10 in the second, printed unclamped.
    const std::vector<Case> cases = {
        {"the rest of each interval is other", Phases(180.1, 3.2, 1.1, 20.0, 8.0), Phases(1, 2, 3, 4, 5),
         "newpic_worst_ms=212.4 newpic_tick_ms=180.1 newpic_list_ms=3.2 newpic_upload_ms=1.1 newpic_draw_ms=20.0 "
         "newpic_swap_ms=8.0 newpic_other_ms=0.0 "
         "unheld_worst_ms=250.0 unheld_tick_ms=1.0 unheld_list_ms=2.0 unheld_upload_ms=3.0 unheld_draw_ms=4.0 "
         "unheld_swap_ms=5.0 unheld_other_ms=235.0"},
        {"phases summing past the interval show as a negative rest", Phases(200, 10, 2.4, 0, 10),
         Phases(0, 0, 0, 250, 0),
         "newpic_worst_ms=212.4 newpic_tick_ms=200.0 newpic_list_ms=10.0 newpic_upload_ms=2.4 newpic_draw_ms=0.0 "
         "newpic_swap_ms=10.0 newpic_other_ms=-10.0 "
         "unheld_worst_ms=250.0 unheld_tick_ms=0.0 unheld_list_ms=0.0 unheld_upload_ms=0.0 unheld_draw_ms=250.0 "
         "unheld_swap_ms=0.0 unheld_other_ms=0.0"},
    };
    for (const Case &k : cases) {
        FrameStats s;
        s.start();
        s.frameShown(0, 0);
        s.frameShown(std::int64_t(212.4 * double(kMs)), 0, k.newPicture);
        s.noteNewPicture();
        // 212.4 + 250 = 462.4, which makes this interval the 250 ms one. It gets no new-picture
        // mark, so the two halves of the line describe different frames.
        s.frameShown(std::int64_t(462.4 * double(kMs)), 0, k.other);
        EXPECT_EQ(s.breakdownLine().toStdString(), k.line) << k.name;
    }
    // With no frame shown the line still carries every field, as zeros.
    FrameStats none;
    none.start();
    EXPECT_EQ(none.breakdownLine().toStdString(),
              "newpic_worst_ms=0.0 newpic_tick_ms=0.0 newpic_list_ms=0.0 newpic_upload_ms=0.0 newpic_draw_ms=0.0 "
              "newpic_swap_ms=0.0 newpic_other_ms=0.0 "
              "unheld_worst_ms=0.0 unheld_tick_ms=0.0 unheld_list_ms=0.0 unheld_upload_ms=0.0 unheld_draw_ms=0.0 "
              "unheld_swap_ms=0.0 unheld_other_ms=0.0");
}

// A clock that advances with each reading makes the frame's length countable: the phases other
// than Tick must add up to the time between its first and last reading.
TEST(EffectView, ChargesEveryMomentOfItsFrameToAPhaseAndTheTicksToTheNextFrame)
{
    TestScene scene(0xFF000080);
    scene.AddPlane(nullptr, {0, 0, 0}, 4, 4, SolidImage(64, 64, kRed));
    scene.AddPlane(nullptr, {1, 0, -1}, 2, 2, SolidImage(32, 32, kRed));
    EffectView view;
    view.setViewport(&scene.viewport);
    view.resize(200, 150);
    view.show();
    // Every read of the clock is a millisecond later.
    std::vector<std::int64_t> reads;
    view.setPhaseClock([&reads] {
        // The size is taken before the push, so the readings run 0, 1, 2 ms and so on.
        reads.push_back(std::int64_t(reads.size()) * kMs);
        return reads.back();
    });
    int shown = 0;
    // Installed after the view is shown, so the count covers just the grabs below.
    view.setFrameShown([&](std::int64_t, double) { ++shown; });

    // The accounting must hold whether or not the view finishes before the swap.
    for (bool finish : {false, true}) {
        view.setFinishBeforeSwap(finish);
        view.noteTick(12.5);
        view.noteTick(4); // two steps of the clock before one frame
        // Emptying the list restarts the clock at 0 and makes the first entry the grabbed frame's
        // own first reading.
        reads.clear();
        ASSERT_FALSE(view.grabFramebuffer().isNull());
        ASSERT_GE(reads.size(), 2u);
        const FramePhases &p = view.lastFramePhases();
        // 12.5 + 4 = 16.5: ticks add up until a frame takes them, and the fake clock plays no part
        // in them.
        EXPECT_DOUBLE_EQ(p[FramePhase::Tick], 16.5) << finish;
        // From the frame's start to its swap, without a gap or overlap.
        EXPECT_DOUBLE_EQ(p.sum() - p[FramePhase::Tick], double(reads.back() - reads.front()) / 1e6) << finish;
        for (FramePhase phase : {FramePhase::List, FramePhase::Upload, FramePhase::Draw, FramePhase::Swap})
            EXPECT_GT(p[phase], 0) << FramePhaseName(phase) << " " << finish;
    }
    // The ticks went with the frame they came before.
    ASSERT_FALSE(view.grabFramebuffer().isNull());
    EXPECT_DOUBLE_EQ(view.lastFramePhases()[FramePhase::Tick], 0);
    // Two grabs in the loop and one after it, each reported once.
    EXPECT_EQ(shown, 3);
}
