/*
 * A timer stays registered with the clock while it lives and keeps its due time in program units;
 * the clock's loop picks the earliest one and calls fire.
 */
#include "platform/clock/Timer.h"

#include "platform/clock/ProgramClock.h"

namespace orb {

TTimer::TTimer(TComponent *owner) : TComponent(owner)
{
    programClock().addTimer(this);
    schedule();
}

TTimer::~TTimer()
{
    programClock().removeTimer(this);
}

void TTimer::schedule()
{
    m_due = programClock().nowUnits() + std::int64_t(m_interval) * ProgramClock::UnitsPerMs;
    programClock().noteScheduled();
}

void TTimer::SetInterval(int ms)
{
    if (ms < 0)
        ms = 0;
    if (ms == m_interval)
        return;
    m_interval = ms;
    if (m_enabled)
        schedule();
}

void TTimer::SetEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    if (on)
        schedule();
}

// The clock sets its time to the due unit before calling this, so successive events do not drift.
void TTimer::fire()
{
    // Next event one interval on; the handler may change that.
    schedule();
    if (OnTimer)
        OnTimer(this);
}

} // namespace orb
