/*
 * Splits a frame's wall time into phases by charging each stretch between two clock readings to
 * one phase, in milliseconds.
 */
#include "platform/render/FramePhases.h"

#include <chrono>

namespace orb {

const char *FramePhaseName(FramePhase phase)
{
    switch (phase) {
    case FramePhase::Tick: return "tick";
    case FramePhase::List: return "list";
    case FramePhase::Upload: return "upload";
    case FramePhase::Draw: return "draw";
    case FramePhase::Swap: return "swap";
    }
    return "?";
}

double FramePhases::sum() const
{
    double total = 0;
    for (double m : ms)
        total += m;
    return total;
}

FramePhases &FramePhases::operator+=(const FramePhases &other)
{
    for (std::size_t i = 0; i < ms.size(); ++i)
        ms[i] += other.ms[i];
    return *this;
}

std::int64_t SteadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void PhaseStopwatch::lap(FramePhase phase)
{
    const std::int64_t now = m_clock();
    // Adds instead of assigning, so a phase lapped twice keeps both stretches; 2,500,000 ns adds
    // 2.5 ms.
    m_phases[phase] += double(now - m_lastNs) / 1e6;
    m_lastNs = now;
}

FramePhases PhaseStopwatch::take()
{
    const FramePhases phases = m_phases;
    // Only the totals are cleared: m_lastNs stays, so without a new start() the next lap also
    // counts the time since the last one.
    m_phases = FramePhases();
    return phases;
}

} // namespace orb
