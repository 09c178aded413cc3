#pragma once
// What the look-ahead's tests share: a folder of photos written by the test,
// a waiter that waits for real work on other threads, and a few windows.
#include "effects/framework/PhotoSource.h"
#include "effects/framework/PlainShowOptions.h"
#include "platform/clock/ProgramClock.h"
#include "tests/support/PhotoFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace orb::test {

class PhotoSupplyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        programClock().reset();
        dir = QDir(tmp.path());
    }
    void photos(int n, int w, int h)
    {
        for (int i = 0; i < n; ++i)
            opts.photos << writeJpeg(dir, QStringLiteral("p%1.jpg").arg(i), w, h);
    }

    QTemporaryDir tmp;
    QDir dir;
    PlainShowOptions opts;
};

// Waits for real work on other threads, giving up at once where a test says the
// time limit has run out. A safety limit turns a hang into a failure.
struct StandInWaiter : Waiter {
    std::function<bool()> giveUp = [] { return false; };
    std::function<void()> onWait;
    void waitFor(int) override {}
    bool waitUntil(const std::function<bool()> &ready, int) override
    {
        if (onWait)
            onWait();
        if (giveUp())
            return ready();
        QElapsedTimer guard;
        guard.start();
        while (!ready()) {
            if (guard.elapsed() > 30000)
                return false;
            std::this_thread::yield();
        }
        return true;
    }
};

// Five windows, told apart by their addresses.
inline int clients[5];
inline const PhotoClient clientA{&clients[0]}, clientB{&clients[1]}, clientC{&clients[2]}, clientD{&clients[3]},
    clientE{&clients[4]};

} // namespace orb::test
