#pragma once
// Drives the program clock from wall time in the running app.
//
// A precise QTimer wakes the driver every few milliseconds; it advances the
// program clock by the wall time that passed (at most a few frames at once, so
// a stall is not followed by a burst) and then asks the shown windows to
// repaint. While the clock is held (a handler is waiting), the driver only
// keeps the event loop turning: program time stands still, the windows show
// their last frame (repainted from it when uncovered), and the held wall time
// is never owed.
#include "platform/clock/ProgramClock.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

namespace orb {

class ClockDriver : public QObject {
    Q_OBJECT
public:
    explicit ClockDriver(ProgramClock &clock, QObject *parent = nullptr);

    // Called after each step that ran at least one frame. Never during a hold:
    // a handler that holds the clock may be half way through building a scene,
    // so the windows keep the frame they drew last.
    void setRepaint(std::function<void()> repaint) { m_repaint = std::move(repaint); }
    void start();
    void stop();
    // The wall time (ms) the last step that ran frames took: the animations
    // and timer handlers it ran, the holds inside them left out. Read it in
    // the repaint callback, which runs right after that step.
    double lastStepMs() const { return m_lastStepMs; }

    // Most program time one wake-up may run (ms); the rest is dropped.
    static constexpr double MaxCatchUpMs = 4 * 1000.0 / ProgramClock::FramesPerSecond;

private:
    void tick();

    ProgramClock &m_clock;
    QTimer m_timer;
    QElapsedTimer m_wall;
    qint64 m_lastNs = 0;
    double m_owedMs = 0;
    double m_lastStepMs = 0;
    std::function<void()> m_repaint;
};

// Spends holds in a nested event loop that keeps painting but takes no user
// input, so the desktop never sees a hung program while program time stands.
class EventLoopWaiter : public Waiter {
public:
    void waitFor(int ms) override;
    bool waitUntil(const std::function<bool()> &ready, int timeoutMs) override;
};

} // namespace orb
