#include "platform/clock/ClockDriver.h"

#include <QEventLoop>

#include <algorithm>

namespace orb {

ClockDriver::ClockDriver(ProgramClock &clock, QObject *parent) : QObject(parent), m_clock(clock)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(4);
    connect(&m_timer, &QTimer::timeout, this, &ClockDriver::tick);
}

void ClockDriver::start()
{
    m_wall.start();
    m_lastNs = m_wall.nsecsElapsed();
    m_owedMs = 0;
    m_timer.start();
}

void ClockDriver::stop()
{
    m_timer.stop();
}

void ClockDriver::tick()
{
    if (m_clock.isHeld())
        return; // re-entered from a hold's nested loop: nothing new to show
    const qint64 now = m_wall.nsecsElapsed();
    const double elapsedMs = std::max(0.0, double(now - m_lastNs) / 1e6);
    m_lastNs = now;
    m_owedMs += elapsedMs;
    const double frameMs = 1000.0 / ProgramClock::FramesPerSecond;
    if (m_owedMs < frameMs)
        return;
    const double run = std::min(m_owedMs, MaxCatchUpMs);
    m_owedMs = std::max(0.0, std::min(m_owedMs - run, frameMs));
    const auto framesBefore = m_clock.frameCount();
    const double heldBefore = m_clock.holdsTotalMs();
    m_clock.advance(run);
    const double heldMs = m_clock.holdsTotalMs() - heldBefore;
    m_lastStepMs = std::max(0.0, double(m_wall.nsecsElapsed() - now) / 1e6 - heldMs);
    // Wall time spent in holds is not owed afterwards: program time stood still.
    m_lastNs += qint64(heldMs * 1e6);
    if (m_clock.frameCount() != framesBefore && m_repaint)
        m_repaint();
}

void EventLoopWaiter::waitFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

bool EventLoopWaiter::waitUntil(const std::function<bool()> &ready, int timeoutMs)
{
    if (ready())
        return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    if (timeoutMs >= 0) {
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(timeoutMs);
    }
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ready())
            loop.quit();
    });
    poll.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return ready();
}

} // namespace orb
