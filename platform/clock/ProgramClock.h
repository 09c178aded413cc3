#pragma once
// The one program clock. All program time comes from here: animation frames at
// 60 a second and timer events at their exact due times in milliseconds,
// delivered one at a time, in time order (a frame before a timer due at the same
// moment). Nothing else in the program reads a clock.
//
// advance(ms) runs everything due in the next ms of program time. The app's
// driver calls it as wall time passes; tests call it by hand.
//
// Holds: hold(ms) and holdUntil(ready) stop program time while a handler waits
// (a pause in a choreography, a photo still being decoded). They return when the
// wait is over; program time has not moved meanwhile. How the wait is spent is
// the Waiter's business: the app keeps repainting its frozen windows, tests do
// not wait at all for timed holds.
//
// Pause: setPaused(true) stops program time until setPaused(false) (the user
// paused the show). Unlike a hold nothing waits: the event loop runs on, but
// advance() runs nothing and nothing is due, so every animation and timer
// stands where it was. Resumed, time goes on from there; the time paused is
// never owed.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orb {

class TTimer;

// Anything that advances with the frames (animations).
class FrameClient {
public:
    virtual ~FrameClient() = default;
    // One frame: dt seconds of program time have passed.
    virtual void Frame(double dt) = 0;
    // Program seconds until the client must run a frame while nothing is on
    // screen: until a handler is due (an animation's end), 0 for the next
    // frame, none when nothing of it is due (a loop only draws). Frames in
    // between still run, all at once when the next thing is due.
    virtual std::optional<double> secondsUntilDue() const { return 0.0; }
};

class Waiter {
public:
    virtual ~Waiter() = default;
    // Wait ms of wall time without advancing program time.
    virtual void waitFor(int ms) = 0;
    // Wait until ready() is true without advancing program time, but no longer
    // than timeoutMs of wall time (a negative timeout: no limit). Returns
    // whether ready() became true.
    virtual bool waitUntil(const std::function<bool()> &ready, int timeoutMs) = 0;
    // Wall time in milliseconds from an arbitrary start, for budgets of real
    // work (tests give their own).
    virtual double wallMs() const;
};

class ProgramClock {
public:
    static constexpr int FramesPerSecond = 60;

    ProgramClock();
    ~ProgramClock();

    // Program time in milliseconds since the clock started (or was reset).
    double nowMs() const { return double(m_now) / UnitsPerMs; }
    std::int64_t frameCount() const { return m_frames; }

    // Runs frames and timers due in the next ms milliseconds of program time.
    void advance(double ms);
    // Runs exactly n frames (and the timers due up to the last of them).
    void advanceFrames(int n);

    // Holds program time while waiting (see above). Re-entrant: a hold inside a
    // hold is counted once in the totals.
    void hold(int ms);
    // Returns false when timeoutMs of wall time passed first (a negative
    // timeout waits for as long as it takes).
    bool holdUntil(const std::function<bool()> &ready, int timeoutMs = -1);
    bool isHeld() const { return m_holdDepth > 0; }
    // Paused (see above). Resuming tells the driver (setOnScheduled).
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    // Wall time (ms), as the waiter tells it: what a handler may spend on work
    // that has a budget. Program time is nowMs().
    double wallMs() const { return m_waiter->wallMs(); }
    // Total ms of holds asked for, and the longest one (timed holds count their
    // ms; holdUntil counts the wall time the waiter reports).
    double holdsTotalMs() const { return m_holdsTotalMs; }
    double longestHoldMs() const { return m_longestHoldMs; }
    // `timed`: a pause a handler asks for, not a wait for work to finish.
    void noteHoldMs(double ms, bool timed = false);
    // The most hold time between the ends of two frames in a row: how long the
    // show stood still at once (a handler that waits for forty photos one
    // after the other stands still for all forty). The second leaves timed
    // pauses out: what waiting for work cost.
    double longestStallMs() const { return m_longestStallMs; }
    double longestWaitStallMs() const { return m_longestWaitStallMs; }
    // Starts the stall figures afresh (a tool measuring after a launch).
    void resetStalls() { m_stallMs = m_waitStallMs = m_longestStallMs = m_longestWaitStallMs = 0; }

    void setWaiter(std::shared_ptr<Waiter> waiter) { m_waiter = std::move(waiter); }

    // Back to time 0, not paused, with no timers or animations due (tests).
    void reset();

    // Registration (used by animations and timers themselves).
    void addFrameClient(FrameClient *c);
    void removeFrameClient(FrameClient *c);
    void addTimer(TTimer *t);
    void removeTimer(TTimer *t);
    std::int64_t nowUnits() const { return m_now; }
    // When the next thing is due (program units): the earliest frame a
    // client asks for (FrameClient::secondsUntilDue) or timer event with a
    // handler that has work (TTimer::HasWork); none when nothing is (or while
    // paused). A driver that sleeps while nothing is on
    // screen wakes then.
    std::optional<std::int64_t> nextDueUnits() const;
    // Called when something may have become due earlier: a frame client or a
    // timer was added or scheduled anew (a sleeping driver plans again).
    void setOnScheduled(std::function<void()> scheduled) { m_onScheduled = std::move(scheduled); }
    void noteScheduled()
    {
        if (m_onScheduled)
            m_onScheduled();
    }

    // Time is counted in thirds of a millisecond, so that frames (50/3 ms) and
    // whole milliseconds both fall on exact units.
    static constexpr std::int64_t UnitsPerMs = 3;
    static constexpr std::int64_t UnitsPerFrame = 50;

private:
    void runUntil(std::int64_t target);
    TTimer *nextTimer(std::int64_t limit) const;
    void runFrame();

    std::int64_t m_now = 0;
    std::int64_t m_frames = 0;
    std::vector<FrameClient *> m_clients;
    std::vector<TTimer *> m_timers;
    std::shared_ptr<Waiter> m_waiter;
    std::function<void()> m_onScheduled;
    int m_holdDepth = 0;
    bool m_paused = false;
    double m_holdsTotalMs = 0;
    double m_longestHoldMs = 0;
    double m_stallMs = 0, m_waitStallMs = 0; // since the end of the last frame
    double m_longestStallMs = 0, m_longestWaitStallMs = 0;
};

// The program-wide clock.
ProgramClock &programClock();

// The program-wide random generator: a whole number 0..n-1 (Random(0) gives 0).
int Random(int n);
// Seeds the generator (start-up seeds it from a clock; tests and tools seed it).
void RandomSeed(std::uint64_t seed);
// Seeds from the system clock; called once at start-up.
void Randomize();

} // namespace orb
