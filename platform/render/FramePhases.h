#pragma once
// Where a frame's wall time goes, phase by phase, between the frame shown
// before it and its own swap:
//  - tick: the program clock's steps that ran since the frame before (its
//    animations and timer handlers; the holds inside them left out);
//  - list: building the draw list (the scene walked, planes sorted);
//  - upload: the texture cache's part of building it (uploads, mip chains);
//  - draw: clearing, the draw calls, the blit and the label, up to the end of
//    the rasterisation when the view waits for it before the swap;
//  - swap: the buffer swap call.
// What is left of the interval (the event loop waiting, other handlers) is
// the interval's own less their sum.
//
// A PhaseStopwatch lays the phases end to end on a clock it is given (steady
// wall time in the app, a hand-driven one in tests).
#include <array>
#include <cstdint>
#include <functional>

namespace orb {

enum class FramePhase { Tick, List, Upload, Draw, Swap };
inline constexpr int FramePhaseCount = 5;

// "tick", "list", "upload", "draw", "swap".
const char *FramePhaseName(FramePhase phase);

struct FramePhases {
    std::array<double, FramePhaseCount> ms{};

    double &operator[](FramePhase p) { return ms[std::size_t(p)]; }
    double operator[](FramePhase p) const { return ms[std::size_t(p)]; }
    double sum() const;
    FramePhases &operator+=(const FramePhases &other);
    bool operator==(const FramePhases &) const = default;
};

// Nanoseconds of a monotonic clock.
using PhaseClock = std::function<std::int64_t()>;
// std::chrono::steady_clock's now.
std::int64_t SteadyNowNs();

class PhaseStopwatch {
public:
    explicit PhaseStopwatch(PhaseClock clock = SteadyNowNs) : m_clock(std::move(clock)) {}
    void setClock(PhaseClock clock) { m_clock = std::move(clock); }

    // The next phase starts now.
    void start() { m_lastNs = m_clock(); }
    // The time since start() or the last lap goes to `phase`; the next phase
    // starts now.
    void lap(FramePhase phase);
    // Time measured elsewhere.
    void add(FramePhase phase, double ms) { m_phases[phase] += ms; }
    const FramePhases &phases() const { return m_phases; }
    // The phases so far; counting starts again from zero.
    FramePhases take();

private:
    PhaseClock m_clock;
    std::int64_t m_lastNs = 0;
    FramePhases m_phases;
};

} // namespace orb
