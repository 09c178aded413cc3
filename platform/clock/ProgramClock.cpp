/*
 * Runs program time as a merge of two sources: frames every 50 units and timers at their own due
 * units. advance and advanceFrames turn a request into a target for runUntil, which picks the
 * earlier of the next frame and the earliest timer, moves m_now there and runs it. Handlers called
 * from that loop may add or remove clients and timers, so it searches anew after each event. Holds
 * pass to the Waiter and change the hold and stall figures, not m_now. The random functions share
 * one generator, independent of the clock.
 */
#include "platform/clock/ProgramClock.h"

#include "platform/clock/Timer.h"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace orb {

namespace {

// Timed holds cost nothing; a condition is polled (tests wait on real work
// that finishes on other threads). Its wall time stands still, so no budget
// of real time runs out and runs repeat exactly, however fast the machine.
class ImmediateWaiter : public Waiter {
public:
    void waitFor(int) override {}
    double wallMs() const override { return 0; }
    bool waitUntil(const std::function<bool()> &ready, int timeoutMs) override
    {
        // A real timer, because wallMs() stands at 0 here and a timeout measured by it would never
        // pass.
        QElapsedTimer wall;
        wall.start();
        while (!ready()) {
            if (timeoutMs >= 0 && wall.elapsed() >= timeoutMs)
                return false;
            std::this_thread::yield();
        }
        return true;
    }
};

} // namespace

double Waiter::wallMs() const
{
    using namespace std::chrono;
    return double(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count()) / 1000.0;
}

ProgramClock::ProgramClock() : m_waiter(std::make_shared<ImmediateWaiter>()) {}

ProgramClock::~ProgramClock() = default;

void ProgramClock::reset()
{
    m_now = 0;
    m_frames = 0;
    // Forgets the timers without destroying them. A TTimer registers only in its constructor, so
    // one made before the reset is not fired by the clock again.
    m_clients.clear();
    m_timers.clear();
    m_onScheduled = nullptr;
    m_holdDepth = 0;
    m_paused = false;
    m_holdsTotalMs = 0;
    m_longestHoldMs = 0;
    m_stallMs = m_waitStallMs = m_longestStallMs = m_longestWaitStallMs = 0;
    m_waiter = std::make_shared<ImmediateWaiter>();
}

void ProgramClock::addFrameClient(FrameClient *c)
{
    if (std::find(m_clients.begin(), m_clients.end(), c) == m_clients.end())
        m_clients.push_back(c);
    noteScheduled();
}

void ProgramClock::removeFrameClient(FrameClient *c)
{
    // Leave a hole while a frame walks the list; the walk compacts it.
    auto it = std::find(m_clients.begin(), m_clients.end(), c);
    // Erasing here would shift the clients behind it and make runFrame skip one. Outside a frame
    // the hole stays until the next frame, so readers of the list must skip nulls.
    if (it != m_clients.end())
        *it = nullptr;
}

void ProgramClock::addTimer(TTimer *t)
{
    if (std::find(m_timers.begin(), m_timers.end(), t) == m_timers.end())
        m_timers.push_back(t);
}

void ProgramClock::removeTimer(TTimer *t)
{
    m_timers.erase(std::remove(m_timers.begin(), m_timers.end(), t), m_timers.end());
}

TTimer *ProgramClock::nextTimer(std::int64_t limit) const
{
    TTimer *best = nullptr;
    for (TTimer *t : m_timers) {
        // An interval of 0 would be due again at the same unit after each event, and runUntil
        // would never get past it.
        if (!t->Enabled() || t->Interval() <= 0 || t->dueUnits() > limit)
            continue;
        // Strictly less, so of two timers due at the same unit the one added first goes first.
        if (!best || t->dueUnits() < best->dueUnits())
            best = t;
    }
    return best;
}

std::optional<std::int64_t> ProgramClock::nextDueUnits() const
{
    std::optional<std::int64_t> due;
    if (m_paused)
        return due;
    const auto consider = [&due](std::int64_t units) {
        if (!due || units < *due)
            due = units;
    };
    for (const TTimer *t : m_timers)
        if (t->Enabled() && t->Interval() > 0 && t->OnTimer && (!t->HasWork || t->HasWork()))
            consider(std::max(t->dueUnits(), m_now));
    for (const FrameClient *c : m_clients) {
        if (!c)
            continue;
        if (const std::optional<double> seconds = c->secondsUntilDue()) {
            // Rounds up to a whole frame; the 1e-6 keeps a product such as 30.0000000001 from
            // becoming 31. At frame 120, 0.5 s gives 30 frames, so frame 150, unit 7500. For 0 s
            // the result is raised to 1, the next frame.
            const double frames = std::ceil(*seconds * FramesPerSecond - 1e-6);
            consider((m_frames + std::max<std::int64_t>(1, std::int64_t(frames))) * UnitsPerFrame);
        }
    }
    return due;
}

void ProgramClock::runFrame()
{
    ++m_frames;
    constexpr double dt = 1.0 / FramesPerSecond;
    // Clients added during this frame start with the next one.
    const std::size_t n = m_clients.size();
    // By index, since Frame may add a client and the growing vector would invalidate iterators.
    for (std::size_t i = 0; i < n; ++i) {
        if (FrameClient *c = m_clients[i])
            c->Frame(dt);
    }
    m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), nullptr), m_clients.end());
    m_stallMs = m_waitStallMs = 0;
}

void ProgramClock::runUntil(std::int64_t target)
{
    while (true) {
        // With no frame run yet and a target of 60, timers up to 49 fire, then the frame at 50,
        // then timers from 50 to 60, and time ends at 60.
        const std::int64_t nextFrame = (m_frames + 1) * UnitsPerFrame;
        const std::int64_t limit = std::min(target, nextFrame);
        // Timers strictly before the next frame (a frame goes first on a tie).
        if (TTimer *t = nextTimer(nextFrame <= target ? nextFrame - 1 : target)) {
            m_now = t->dueUnits();
            t->fire();
            continue;
        }
        if (nextFrame > target) {
            m_now = std::max(m_now, target);
            return;
        }
        m_now = limit;
        runFrame();
    }
}

void ProgramClock::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    if (!paused)
        noteScheduled();
}

void ProgramClock::advance(double ms)
{
    if (ms <= 0 || m_paused)
        return;
    // Rounds to the nearest unit: 16.6667 ms is 50.0001 units and becomes 50, one whole frame.
    runUntil(m_now + std::int64_t(std::llround(ms * UnitsPerMs)));
}

void ProgramClock::advanceFrames(int n)
{
    if (n <= 0 || m_paused)
        return;
    // Counted from the last frame, not from now: at unit 130 with 2 frames run, one more frame
    // means unit 150.
    runUntil((m_frames + n) * UnitsPerFrame);
}

void ProgramClock::noteHoldMs(double ms, bool timed)
{
    if (m_holdDepth > 1)
        return; // counted by the outer hold
    m_holdsTotalMs += ms;
    m_longestHoldMs = std::max(m_longestHoldMs, ms);
    // Holds of 100 and 50 ms within one frame make a longest hold of 100 but a stall of 150.
    m_stallMs += ms;
    m_longestStallMs = std::max(m_longestStallMs, m_stallMs);
    if (!timed) {
        m_waitStallMs += ms;
        m_longestWaitStallMs = std::max(m_longestWaitStallMs, m_waitStallMs);
    }
}

void ProgramClock::hold(int ms)
{
    if (ms <= 0)
        return;
    ++m_holdDepth;
    m_waiter->waitFor(ms);
    // Noted before the depth drops, so a nested hold still sees 2 and is left out.
    noteHoldMs(ms, true);
    --m_holdDepth;
}

bool ProgramClock::holdUntil(const std::function<bool()> &ready, int timeoutMs)
{
    if (ready())
        return true;
    ++m_holdDepth;
    QElapsedTimer wall;
    wall.start();
    const bool ok = m_waiter->waitUntil(ready, timeoutMs);
    noteHoldMs(double(wall.nsecsElapsed()) / 1e6);
    --m_holdDepth;
    return ok;
}

ProgramClock &programClock()
{
    // Built at the first call, so a timer made during static initialisation finds it ready.
    static ProgramClock clock;
    return clock;
}

// ---- random -------------------------------------------------------------------

namespace {
std::mt19937_64 &generator()
{
    static std::mt19937_64 g(0x0B5E11u);
    return g;
}
} // namespace

int Random(int n)
{
    // The distribution below needs its lower bound no higher than its upper, which n - 1 would
    // break for 0.
    if (n <= 0)
        return 0;
    std::uniform_int_distribution<int> d(0, n - 1);
    return d(generator());
}

void RandomSeed(std::uint64_t seed)
{
    generator().seed(seed);
}

void Randomize()
{
    RandomSeed(std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               std::uint64_t(std::chrono::system_clock::now().time_since_epoch().count()));
}

} // namespace orb
