// Effects in turn for a screensaver: another effect every period of program
// time (the clock driven by hand), never the same twice in a row, never the
// interactive side view.
#include "app/EffectCycle.h"
#include "effects/Effects.h"
#include "platform/clock/ProgramClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

using namespace orb;

TEST(EffectCycle, AnotherEffectEveryPeriodNeverTheSameTwice)
{
    struct Case {
        std::vector<int> forms;
        double minutes;
        int firstExpected;
    } cases[] = {
        {{2, 3, 4}, 1.0, 2}, {{5, 13}, 0.5, 5}, {{7}, 2.0, 7}, // one effect: it stays
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.minutes);
        // The program clock is shared between the cases, so each one resets it before its cycle is
        // made and starts counting afresh.
        programClock().reset();
        std::vector<std::pair<int, int>> switches;
        int draws = 0;
        // Always the first candidate: the choice is predictable.
        EffectCycle cycle(
            c.forms, c.minutes,
            [&draws](int) {
                ++draws;
                return 0;
            },
            [&switches](int from, int to) { switches.emplace_back(from, to); });
        const int first = cycle.first();
        EXPECT_EQ(first, c.firstExpected);
        cycle.start(first);
        // Minutes become clock milliseconds: 0.5 gives 30000, so 29999 must switch nothing and one
        // more must bring the first switch.
        const int period = int(c.minutes * 60000);
        programClock().advance(period - 1);
        EXPECT_TRUE(switches.empty());
        programClock().advance(1);
        // With a single form a full period passes without a switch, and the checks below, which
        // index into the switches, would have nothing to read.
        if (c.forms.size() == 1) {
            EXPECT_TRUE(switches.empty());
            EXPECT_EQ(cycle.current(), first);
            continue;
        }
        ASSERT_EQ(switches.size(), 1u);
        EXPECT_EQ(switches[0].first, first);
        EXPECT_NE(switches[0].second, first);
        // Five periods pass in one advance, and each must still give its own switch: 1 + 5 = 6.
        programClock().advance(period * 5);
        ASSERT_EQ(switches.size(), 6u);
        // The switches form a chain: each leaves the form the previous one went to.
        for (std::size_t i = 1; i < switches.size(); ++i) {
            EXPECT_EQ(switches[i].first, switches[i - 1].second);
            EXPECT_NE(switches[i].first, switches[i].second);
        }
        EXPECT_EQ(cycle.current(), switches.back().second);
        cycle.stop();
        programClock().advance(period * 3);
        EXPECT_EQ(switches.size(), 6u);
    }
}

TEST(EffectCycle, ARandomThatStraysStaysInRange)
{
    programClock().reset();
    // Both values lie outside the indexes 0 to 2. Either end of the list is accepted, but the
    // middle form 3 is not.
    for (int r : {-5, 99}) {
        EffectCycle cycle({2, 3, 4}, 1, [r](int) { return r; }, {});
        const int f = cycle.first();
        EXPECT_TRUE(f == 2 || f == 4) << f;
    }
}

TEST(EffectCycle, TheScreensaverCyclesEveryEffectButTheSideView)
{
    const std::vector<int> forms = SaverCycleForms();
    EXPECT_EQ(forms.size(), Effects().size() - 1);
    const EffectInfo *side = FindEffect(QStringLiteral("side"));
    ASSERT_NE(side, nullptr);
    // The size check alone would pass if some other effect were left out; this pins the missing
    // one to the side view.
    EXPECT_EQ(std::count(forms.begin(), forms.end(), side->form), 0);
}
