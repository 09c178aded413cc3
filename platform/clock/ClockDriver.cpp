/*
 * Feeds wall time into the program clock. A single-shot timer leads to timeout(), which runs
 * tick() while windows show or wakeAtDue() while asleep; both advance the clock through step(),
 * and plan() then chooses the mode and arms the timer again. m_lastNs and m_owedMs carry the wall
 * time not yet played from one tick to the next. The waiters at the end block their caller in a
 * nested event loop, during which timers, this driver's included, still fire.
 */
#include "platform/clock/ClockDriver.h"

#include <QEventLoop>

#include <algorithm>
#include <cmath>
#include <memory>

namespace orb {

ClockDriver::ClockDriver(ProgramClock &clock, QObject *parent, WallNs wall)
    : QObject(parent), m_clock(clock), m_wall(std::move(wall))
{
    if (!m_wall) {
        auto elapsed = std::make_shared<QElapsedTimer>();
        elapsed->start();
        // The shared pointer keeps the timer alive as long as the function, and copies of the
        // function read the same start.
        m_wall = [elapsed] { return elapsed->nsecsElapsed(); };
    }
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ClockDriver::timeout);
}

ClockDriver::~ClockDriver()
{
    stop();
}

void ClockDriver::start()
{
    m_started = true;
    m_asleep = false;
    m_lastNs = m_wall();
    m_owedMs = 0;
    // Something may become due earlier than planned while the driver sleeps
    // (a control's timer switched on, an animation started).
    m_clock.setOnScheduled([this] {
        if (m_asleep && !m_stepping)
            plan();
    });
    plan();
}

void ClockDriver::stop()
{
    // The callback holds this, so it must go before the driver does; a driver that was not started
    // leaves the clock's callback alone.
    if (m_started)
        m_clock.setOnScheduled(nullptr);
    m_started = false;
    m_asleep = false;
    m_ticking = false;
    m_sleepUntil.reset();
    m_timer.stop();
}

void ClockDriver::showingChanged()
{
    if (m_started && !m_stepping)
        plan();
}

std::optional<int> ClockDriver::tickMs() const
{
    if (!ticking())
        return std::nullopt;
    return m_timer.interval();
}

std::optional<int> ClockDriver::sleepMs() const
{
    if (!m_asleep || !m_timer.isActive())
        return std::nullopt;
    return m_timer.interval();
}

void ClockDriver::timeout()
{
    if (!m_started)
        return;
    if (m_clock.isHeld()) {
        // Re-entered from a hold's nested loop: nothing new to show. Look
        // again shortly, once the hold is over.
        if (!m_timer.isActive()) {
            m_timer.setSingleShot(true);
            m_timer.start(TickMs);
        }
        return;
    }
    // While set, newly scheduled work and showing changes do not plan by themselves; the plan()
    // after the step covers them. If a handler called stop() meanwhile, that plan() arms nothing.
    m_stepping = true;
    if (m_asleep)
        wakeAtDue();
    else
        tick();
    m_stepping = false;
    plan();
}

void ClockDriver::plan()
{
    if (!m_started)
        return;
    if (showing() && !m_clock.isPaused()) {
        if (m_asleep || !m_ticking) {
            // Wall time slept is not owed: program time goes on from where
            // the hidden windows left it.
            m_asleep = false;
            m_ticking = true;
            m_sleepUntil.reset();
            m_lastNs = m_wall();
            m_owedMs = 0;
        }
        armForNextFrame();
        return;
    }
    m_ticking = false;
    m_asleep = true;
    // Without a due time no timer runs at all; the scheduling callback or showingChanged() has to
    // wake the driver.
    m_sleepUntil = m_clock.nextDueUnits();
    if (!m_sleepUntil) {
        m_timer.stop();
        return;
    }
    const std::int64_t units = std::max<std::int64_t>(0, *m_sleepUntil - m_clock.nowUnits());
    m_timer.setSingleShot(true);
    // Rounded up so the timer does not fire before the due time: one unit more than a millisecond
    // waits 2 ms.
    m_timer.start(int((units + ProgramClock::UnitsPerMs - 1) / ProgramClock::UnitsPerMs));
}

double ClockDriver::msToNextFrame() const
{
    const std::int64_t next = (m_clock.frameCount() + 1) * ProgramClock::UnitsPerFrame;
    return double(std::max<std::int64_t>(0, next - m_clock.nowUnits())) / ProgramClock::UnitsPerMs;
}

void ClockDriver::armForNextFrame()
{
    const double sinceMs = std::max(0.0, double(m_wall() - m_lastNs) / 1e6);
    // Work done since the last reading shortens the wait: with the next frame 16 ms off, 2 ms owed
    // and 5 ms spent, 9 ms remain, less EarlyMs. A negative result becomes 0, which fires as soon
    // as the event loop is free.
    const double dueMs = msToNextFrame() - m_owedMs - sinceMs - EarlyMs;
    m_timer.setSingleShot(true);
    m_timer.start(std::max(0, int(std::ceil(dueMs))));
}

void ClockDriver::wakeAtDue()
{
    if (!m_sleepUntil)
        return;
    const std::int64_t target = *m_sleepUntil;
    m_sleepUntil.reset();
    // Program time is moved to the planned moment, however late the timer fired; the lateness is
    // not made up.
    step(double(target - m_clock.nowUnits()) / ProgramClock::UnitsPerMs);
}

void ClockDriver::tick()
{
    const qint64 now = m_wall();
    const double elapsedMs = std::max(0.0, double(now - m_lastNs) / 1e6);
    m_lastNs = now;
    m_owedMs += elapsedMs;
    const double frameMs = 1000.0 / ProgramClock::FramesPerSecond;
    const double toFrame = msToNextFrame();
    if (m_owedMs + EarlyMs < toFrame)
        return; // woken early: armed again for the rest
    // At least up to the next frame, though it was a little early: owed less
    // next time, so program time keeps to wall time.
    const double run = std::max(toFrame, std::min(m_owedMs, MaxCatchUpMs));
    // After a stall the cap in run can leave many frames owed; cutting that to one frame makes the
    // program lose time rather than race to catch up.
    m_owedMs = std::clamp(m_owedMs - run, -EarlyMs, frameMs);
    const double heldMs = step(run);
    // Wall time spent in holds is not owed afterwards: program time stood still.
    m_lastNs += qint64(heldMs * 1e6);
}

double ClockDriver::step(double ms)
{
    const qint64 start = m_wall();
    const auto framesBefore = m_clock.frameCount();
    const double heldBefore = m_clock.holdsTotalMs();
    m_clock.advance(ms);
    const double heldMs = m_clock.holdsTotalMs() - heldBefore;
    m_lastStepMs = std::max(0.0, double(m_wall() - start) / 1e6 - heldMs);
    // A wake that completes no frame, such as a timer falling between two, causes no repaint.
    if (m_clock.frameCount() != framesBefore && m_repaint)
        m_repaint();
    return heldMs;
}

void EventLoopWaiter::waitFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    // Keys and mouse presses stay queued until the loop ends, so a wait is not interrupted by,
    // say, a window closing on Esc.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

bool EventLoopWaiter::waitUntil(const std::function<bool()> &ready, int timeoutMs)
{
    if (ready())
        return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    // A negative timeout sets no limit: the loop then runs until ready() holds.
    if (timeoutMs >= 0) {
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(timeoutMs);
    }
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    // Asked again at each poll, so the pace can change during the wait; the minimum of 1 ms avoids
    // a busy loop.
    const auto interval = [this] { return m_pollMs ? std::max(1, m_pollMs()) : 1; };
    poll.setInterval(interval());
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ready())
            loop.quit();
        else if (poll.interval() != interval())
            poll.setInterval(interval());
    });
    poll.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Asked once more, since the condition may have come true just as the time ran out.
    return ready();
}

} // namespace orb
