#pragma once
// Frame figures of a shown window: the wall time between frames shown, split
// into intervals that a hold of the program clock stretched (a handler that
// waits, by design) and those it did not.
//
// The first frame after start() only sets the baseline. An interval that
// spans a hold counts in every figure but frameMsMaxUnheld(); the hold time
// it spans (the growth of ProgramClock::holdsTotalMs) is the longest hold's
// candidate.
//
// Each frame may come with its phases (FramePhases): the breakdown of the
// longest interval that brought a new picture, and of the longest interval
// no hold stretched, is kept.
#include "platform/render/FramePhases.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace orb {

// The p-th fraction (0..1) of `values` by the nearest-rank rule; 0 when empty.
double Percentile(std::vector<double> values, double p);
// The most resident memory this process has had (MB; 0 where unknown).
double PeakRssMb();
// The memory resident now (MB; 0 where unknown).
double RssMb();

// One interval between two frames shown: its wall time and the hold time of
// the program clock it spans. An interval that a hold stretched (a handler
// that waits, by design) tells nothing of how fast frames are drawn.
struct FrameInterval {
    double ms = 0;
    double heldMs = 0;
    bool held() const { return heldMs > 0; }
};

// The frames shown, as intervals: the first frame after restart() only sets
// the baseline.
class FrameIntervals {
public:
    void restart() { m_lastNs = -1; }
    // A frame shown at wall time nowNs, when the program clock's holds total
    // was holdsTotalMs: the interval since the frame before, if there was one.
    std::optional<FrameInterval> frame(std::int64_t nowNs, double holdsTotalMs);

private:
    std::int64_t m_lastNs = -1;
    double m_lastHolds = 0;
};

// One interval between frames shown and the phases of the frame that ended it;
// otherMs() is the part no phase accounts for (the event loop waiting, other
// handlers).
struct FrameBreakdown {
    double ms = 0;
    FramePhases phases;
    double otherMs() const { return ms - phases.sum(); }
};

class FrameStats {
public:
    // Forgets everything; the next frame is the baseline.
    void start();
    // A frame was shown at wall time nowNs; holdsTotalMs is the program clock's
    // total of holds at that moment, `phases` where the frame's time went.
    void frameShown(std::int64_t nowNs, double holdsTotalMs, const FramePhases &phases = {});

    bool running() const { return m_lastNs >= 0; }
    std::size_t frames() const { return m_intervals.size() + (running() ? 1 : 0); }
    // Frames a second over the time from the first frame to the last.
    double framesPerSecond() const;
    double frameMsPercentile(double p) const { return Percentile(m_intervals, p); }
    double frameMsMax() const;
    double frameMsMaxUnheld() const { return m_worstUnheld.ms; }
    // The longest interval no hold stretched, with its phases.
    const FrameBreakdown &worstUnheld() const { return m_worstUnheld; }
    double longestHoldMs() const { return m_longestHoldMs; }
    const std::vector<double> &intervalsMs() const { return m_intervals; }
    // The frame just shown brought a new picture (uploaded a texture): its
    // interval, unless a hold stretched it, counts in newPictureMsMax().
    void noteNewPicture();
    double newPictureMsMax() const { return m_worstNewPicture.ms; }
    // The longest interval that brought a new picture, with its phases.
    const FrameBreakdown &worstNewPicture() const { return m_worstNewPicture; }
    // The number of objects in the scene, seen now and then.
    void noteSceneObjects(int count);
    int sceneObjectsPeak() const { return m_objectsPeak; }

    // One line for --frame-stats: "frame-stats effect=NAME frames=N fps=F
    // p50_ms=A p99_ms=B max_ms=C max_unheld_ms=D longest_hold_ms=E
    // scene_objects_peak=O peak_rss_mb=R".
    QString line(const QString &effect, double peakRssMb) const;
    // The two breakdowns, for the same line: "newpic_worst_ms=T newpic_tick_ms=A
    // newpic_list_ms=B newpic_upload_ms=C newpic_draw_ms=D newpic_swap_ms=E
    // newpic_other_ms=F", then the same with "unheld_" for the longest interval
    // no hold stretched. Zeros where there was no such frame.
    QString breakdownLine() const;

private:
    std::int64_t m_firstNs = -1;
    std::int64_t m_lastNs = -1;
    FrameIntervals m_frames;
    std::vector<double> m_intervals;
    double m_longestHoldMs = 0;
    bool m_lastUnheld = false; // the last interval was not stretched by a hold
    FrameBreakdown m_last;     // the last interval
    FrameBreakdown m_worstUnheld;
    FrameBreakdown m_worstNewPicture;
    int m_objectsPeak = 0;
};

} // namespace orb
