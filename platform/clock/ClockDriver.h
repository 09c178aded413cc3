#pragma once
// Drives the program clock from wall time in the running app.
//
// While something it drives is on screen, a precise QTimer wakes the driver
// when the program clock's next frame is due by the wall time; it advances
// the program clock by the wall time that passed (at most a few frames at
// once, so a stall is not followed by a burst) and then asks the shown
// windows to repaint. So a frame is shown for every frame of the clock, 60 a
// second when drawing keeps up, each one frame of program time after the
// last, rather than on the first tick of a coarser beat after it (a 4 ms beat
// showed 50 a second, every fifth a double step).
//
// While nothing is on screen (every effect window hidden), nothing needs a
// frame, only the handlers of hidden windows need to run: the driver sleeps
// until the next moment something is due (ProgramClock::nextDueUnits: the end
// of a running animation, a timer that is on) and then runs program time up to
// exactly that moment, every frame in between at once. With nothing due it
// sleeps until woken. Program time only moves at those wake-ups, so a launch
// finds it where the hidden windows left it and nothing jumps; wall time slept
// past is never owed. A window shown (showingChanged) has it tick again at once.
//
// While the clock is held (a handler is waiting), the driver only keeps the
// event loop turning: program time stands still, the windows show their last
// frame (repainted from it when uncovered), and the held wall time is never
// owed.
//
// While the clock is paused (the user paused the show) the driver sleeps as
// if nothing were shown and nothing due; resuming wakes it, and the wall
// time paused is not owed either.
#include "platform/clock/ProgramClock.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

namespace orb {

class ClockDriver : public QObject {
    Q_OBJECT
public:
    // Wall time in nanoseconds from an arbitrary start (tests give their own).
    using WallNs = std::function<qint64()>;

    explicit ClockDriver(ProgramClock &clock, QObject *parent = nullptr, WallNs wall = {});
    ~ClockDriver() override;

    // Called after each step that ran at least one frame. Never during a hold:
    // a handler that holds the clock may be half way through building a scene,
    // so the windows keep the frame they drew last.
    void setRepaint(std::function<void()> repaint) { m_repaint = std::move(repaint); }
    // Whether anything the clock drives is on screen; without it, always.
    void setShowing(std::function<bool()> showing) { m_showing = std::move(showing); }
    void start();
    void stop();
    // Something was shown or hidden: a shown window has the driver tick again
    // at once, the last one hidden has it sleep.
    void showingChanged();
    // The wall time (ms) the last step that ran frames took: the animations
    // and timer handlers it ran, the holds inside them left out. Read it in
    // the repaint callback, which runs right after that step.
    double lastStepMs() const { return m_lastStepMs; }

    // Where the timer stands (tools and tests): ticking, next in tickMs(), or
    // asleep until sleepMs() from when it went to sleep (none: until woken).
    bool ticking() const { return m_timer.isActive() && !m_asleep; }
    std::optional<int> tickMs() const;
    std::optional<int> sleepMs() const;
    // What the timer calls; tests call it by hand.
    void timeout();

    // How often a tick looks again while the clock is held.
    static constexpr int TickMs = 4;
    // A tick this much ahead of the next frame runs it: timers wake to the
    // millisecond, and a frame a little early beats one a whole wait late.
    static constexpr double EarlyMs = 1.0;
    // Most program time one wake-up may run (ms); the rest is dropped.
    static constexpr double MaxCatchUpMs = 4 * 1000.0 / ProgramClock::FramesPerSecond;

private:
    // Ticks while something is shown, else sleeps until the next due moment.
    void plan();
    void tick();
    void wakeAtDue();
    // Arms the timer for the wall time when the next frame is due.
    void armForNextFrame();
    // Program time (ms) until the clock's next frame.
    double msToNextFrame() const;
    // Runs ms of program time; returns the ms of holds inside it.
    double step(double ms);
    bool showing() const { return !m_showing || m_showing(); }

    ProgramClock &m_clock;
    WallNs m_wall;
    QTimer m_timer;
    qint64 m_lastNs = 0;
    double m_owedMs = 0;
    double m_lastStepMs = 0;
    bool m_started = false;
    bool m_asleep = false;
    bool m_ticking = false; // the shown beat runs (m_lastNs and m_owedMs count)
    bool m_stepping = false;
    std::optional<std::int64_t> m_sleepUntil; // program units, while asleep
    std::function<void()> m_repaint;
    std::function<bool()> m_showing;
};

// Spends holds in a nested event loop that keeps painting but takes no user
// input, so the desktop never sees a hung program while program time stands.
// A condition is looked at every pollMs() milliseconds (every millisecond
// when not given): a window on screen wants its photo at once, a hidden one
// can wait a little and leave the thread asleep.
class EventLoopWaiter : public Waiter {
public:
    explicit EventLoopWaiter(std::function<int()> pollMs = {}) : m_pollMs(std::move(pollMs)) {}
    void waitFor(int ms) override;
    bool waitUntil(const std::function<bool()> &ready, int timeoutMs) override;

private:
    std::function<int()> m_pollMs;
};

} // namespace orb
