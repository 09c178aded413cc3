/*
 * Checks how many photos LookAheadDepth wants ready, judged from the cursor moves it is told of.
 * Times are plain numbers handed in, so no clock runs and no photo is loaded. One test feeds
 * steady paces and reads the depth; the other feeds single moves, reads the pace itself and then
 * resets it.
 */
#include "effects/framework/LookAheadDepth.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace orb;

namespace {

// A window taking `batch` photos every `everyMs` of program time, `rounds` times.
void takeAtPace(LookAheadDepth &d, int batch, double everyMs, int rounds)
{
    int cursor = 0;
    // The start is noted first, so the step from 0 to 1 can be seen as a move. Photos of one round
    // share one time.
    d.noteCursor(cursor, 0);
    for (int r = 0; r < rounds; ++r)
        for (int i = 0; i < batch; ++i)
            d.noteCursor(++cursor, r * everyMs);
}

} // namespace

TEST(LookAheadDepth, ReachesAsFarAsTheWindowTakesInTheHorizon)
{
    struct Case {
        std::string what;
        int batch;
        double everyMs;
        int rounds;
        double decodeMs;
        // For example, 12 photos every 2 s are 6 a second, which over four seconds makes 24.
        int depth;
    };
    const Case cases[] = {
        {"pace not known yet: the least depth", 1, 1000, 0, 0, 2},
        {"one taken: still no pace", 1, 1000, 1, 0, 2},
        {"a photo a second: four seconds ahead", 1, 1000, 10, 0, 4},
        {"slow decodes stretch the horizon to three decodes", 1, 1000, 10, 2500, 8},
        {"a slow pace keeps the least depth", 1, 5000, 10, 0, 2},
        {"a fast pace is bounded", 1, 20, 100, 0, LookAheadDepth::MaximumDepth},
        {"a wall: its batch at once, rarely", 63, 20000, 3, 0, 63},
        {"a wheel turning fast reaches into the next wheels", 12, 2000, 4, 0, 24},
        {"a batch above the bound is kept whole", 63, 500, 4, 0, 63},
    };
    for (const Case &c : cases) {
        LookAheadDepth d;
        // With no rounds nothing is noted, so the first row reads a fresh object.
        if (c.rounds > 0)
            takeAtPace(d, c.batch, c.everyMs, c.rounds);
        EXPECT_EQ(d.depth(c.batch, c.decodeMs), c.depth) << c.what;
    }
}

TEST(LookAheadDepth, CountsMovesOfTheCursorInProgramTime)
{
    LookAheadDepth d;
    d.noteCursor(3, 0);
    d.noteCursor(3, 500); // asked again without a photo taken
    d.noteCursor(4, 1000);
    d.noteCursor(0, 2000); // a reshuffle: a photo taken too
    d.noteCursor(1, 3000);
    EXPECT_DOUBLE_EQ(d.photosPerSecond(), 1.0);
    d.reset();
    EXPECT_EQ(d.photosPerSecond(), 0);
    d.noteCursor(1, 4000);
    EXPECT_EQ(d.depth(1, 0), LookAheadDepth::MinimumSingle) << "a new show measures its own pace";
}
