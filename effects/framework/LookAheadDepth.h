#pragma once
// How far ahead a window's photos are decoded: as many as the window will take
// in the next few seconds, at its own pace and at the decode speed seen so far.
//
// A window takes photos one at a time (the spiral, the close look) or a batch
// at once (a wall, a wheel). Its pace is measured in program time over the last
// photos it took, so holds (program time standing still) do not slow it down.
// The horizon is a few seconds, and longer when decodes are slow: a photo has
// to be asked for at least a few decodes' time before it is due. A one-photo
// window keeps at least two photos ahead, so a decode that takes longer than
// one interval still has the next one's interval to finish in; a batch window
// keeps at least its batch (the next batch is decoded while the current one is
// shown). Depths are bounded: what they cost in memory is bounded by the
// cache's own byte bound as well.
#include <deque>

namespace orb {

class LookAheadDepth {
public:
    static constexpr double HorizonMs = 4000; // the few seconds
    static constexpr double DecodesAhead = 3; // the horizon spans at least this many decodes
    static constexpr int MinimumSingle = 2;   // a one-photo window's least depth
    static constexpr int MaximumDepth = 48;   // half the cache's entry bound
    static constexpr int RememberedTakes = 128;

    // The window's cursor at program time `nowMs`; a cursor that moved counts
    // as one photo taken (a reshuffle moving it back to 0 too).
    void noteCursor(int cursor, double nowMs);
    // Photos the window takes a second, 0 while not known yet.
    double photosPerSecond() const;
    // How many photos ahead to decode for a window that takes `batch` at once,
    // when one decode takes `decodeMs` (0: not known yet).
    int depth(int batch, double decodeMs) const;
    void reset();

private:
    int m_cursor = -1;
    std::deque<double> m_takes; // program ms of the last photos taken
};

} // namespace orb
