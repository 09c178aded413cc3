#pragma once
// A program-clock waiter for tests whose holds wait for real work on other
// threads (the photo look-ahead's workers): it spins, yielding, until the work
// is done; timed pauses take no time. onWait runs first (a test lets a decode
// finish there). A safety limit turns a hang into a failure.
#include "platform/clock/ProgramClock.h"

#include <QElapsedTimer>

#include <functional>
#include <thread>

namespace orb::test {

struct SpinningWaiter : Waiter {
    std::function<void()> onWait;
    int guardMs = 60000;
    void waitFor(int) override {}
    bool waitUntil(const std::function<bool()> &ready, int) override
    {
        if (onWait)
            onWait();
        QElapsedTimer guard;
        guard.start();
        while (!ready()) {
            if (guard.elapsed() > guardMs)
                return false;
            std::this_thread::yield();
        }
        return true;
    }
};

} // namespace orb::test
