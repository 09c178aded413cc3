#pragma once
// What the look-ahead's tests share: a folder of photos written by the test,
// a waiter that waits for real work on other threads, and a few windows.
#include "effects/framework/PhotoLoader.h"
#include "effects/framework/PhotoSource.h"
#include "effects/framework/PlainShowOptions.h"
#include "platform/clock/ProgramClock.h"
#include "tests/support/PhotoFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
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

// Decodes that each go on only once `together` of them have started, so they
// are known to run side by side; `alone` tells that one gave up waiting (a
// safety limit that turns a hang into a failure, not a timing).
struct SideBySideDecodes {
    explicit SideBySideDecodes(int together) : together(together) {}
    auto decoder()
    {
        return [this](const QString &path, PhotoFit fit, const LoadControl &) {
            ++started;
            QElapsedTimer guard;
            guard.start();
            while (started.load() < together) {
                if (guard.elapsed() > 10000) {
                    alone = true;
                    break;
                }
                std::this_thread::yield();
            }
            return LoadPhoto(path, fit);
        };
    }
    const int together;
    std::atomic<int> started{0};
    std::atomic<bool> alone{false};
};

// Five windows, told apart by their addresses.
inline int clients[5];
inline const PhotoClient clientA{&clients[0]}, clientB{&clients[1]}, clientC{&clients[2]}, clientD{&clients[3]},
    clientE{&clients[4]};

} // namespace orb::test
