// The look-ahead under everything at once: windows that wait for photos (a
// hold lends one more worker, then takes it back), scouts that weed out damaged
// files and go on in chunks behind the decodes, decodes that get stuck and are
// replaced by new workers, windows that close and lists that change. Bounded
// iterations, no sleeps: every wait is on work that other threads really do,
// and the wall clock the limits count on moves on each time it is read. Built
// with AddressSanitizer or ThreadSanitizer, a race in the workers' bookkeeping
// shows up here as a report or a crash.
#include "effects/framework/PlainShowOptions.h"
#include "effects/framework/PrefetchPhotoSource.h"
#include "platform/clock/ProgramClock.h"
#include "tests/support/PhotoFiles.h"
#include "tests/support/SpinningWaiter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>

using namespace orb;
using namespace orb::test;

namespace {

// A tree as people have it after a bad copy: runs of damaged files (empty,
// text) with a photo now and then, and a few photos whose decode takes very
// long (a mount that hangs for a while).
QStringList mixedTree(const QDir &dir, int groups)
{
    QStringList paths;
    for (int g = 0; g < groups; ++g) {
        for (int k = 0; k < 6; ++k)
            paths << writeBytes(dir, QStringLiteral("bad%1_%2.jpg").arg(g).arg(k),
                                k % 2 ? QByteArray() : QByteArray("not a photo at all"));
        paths << writeJpeg(dir, QStringLiteral("good%1.jpg").arg(g), 24, 16);
        if (g % 5 == 2)
            paths << writeJpeg(dir, QStringLiteral("hang%1.jpg").arg(g), 24, 16);
    }
    return paths;
}

} // namespace

TEST(PhotoSupplyStress, HoldsScoutsStuckDecodesAndClosingWindowsAtOnce)
{
    programClock().reset();
    programClock().setWaiter(std::make_shared<SpinningWaiter>());
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    PlainShowOptions opts;
    opts.photos = mixedTree(dir, 300);

    // Every look at the wall clock moves it on: a decode that hangs is found
    // stuck after a bounded number of looks, whatever the machine's speed.
    auto ticks = std::make_shared<std::atomic<qint64>>(0);
    PrefetchPhotoSource::Limits limits;
    limits.threads = 1;
    limits.maxEntries = 24;
    limits.holdTimeoutMs = 4000;
    limits.stuckCallMs = 2000;
    limits.maxStuckWorkers = 2;
    // A slow decode goes on until it is not wanted any more, or for three
    // times as long as a window waits for one.
    auto decode = [ticks, limits](const QString &path, PhotoFit fit, const LoadControl &control) {
        if (path.contains(QLatin1String("hang"))) {
            const qint64 end = ticks->load() + 3 * limits.holdTimeoutMs;
            while (!control.cancelled() && ticks->fetch_add(1) < end)
                std::this_thread::yield();
            PhotoLoadResult r{{}, QStringLiteral("stopped")};
            r.cancelled = true;
            return r;
        }
        // The others take a little while, so that workers are busy when
        // windows come to wait and scouts set out.
        for (const qint64 end = ticks->load() + 200; ticks->fetch_add(1) < end;)
            std::this_thread::yield();
        return LoadPhoto(path, fit, control);
    };
    auto ahead = std::make_unique<PrefetchPhotoSource>(limits, decode, [ticks] { return ticks->fetch_add(1); });

    std::array<int, 3> windows{}, cursors{0, 700, 1400};
    const std::array<PhotoFit, 3> fits{PhotoFit::height(60), PhotoFit::width(40), PhotoFit::height(60)};
    int shown = 0;
    for (int step = 0; step < 4000; ++step) {
        const int w = step % 3;
        const PhotoClient client(&windows[std::size_t(w)]);
        int &cursor = cursors[std::size_t(w)];
        const int n = opts.PhotoCount();
        // Like a window's tick: step over photos known to be bad, then say
        // what comes next and take the photo at the cursor.
        for (int skipped = 0; skipped < n && ahead->KnownBad(opts.PhotoAt(cursor % n)); ++skipped)
            ++cursor;
        ahead->WillNeed(client, opts, cursor % n, fits[std::size_t(w)], 3 + step % 4);
        if (ahead->Load(opts.PhotoAt(cursor % n), fits[std::size_t(w)]).ok())
            ++shown;
        ++cursor;
        if (step % 11 == 5)
            ahead->Forget(client); // the window closes; its next tick opens it again
        if (step % 37 == 20)
            ahead->ListChanged();
    }
    EXPECT_GT(shown, 30) << "the good photos are shown all along";
    EXPECT_GT(ahead->scoutsStarted(), 0);
    EXPECT_GT(ahead->timeouts(), 0) << "the hung decodes were given up and replaced";
    EXPECT_TRUE(ahead->shutDown(30000));
    ahead.reset();
    programClock().reset();
}

// One moment, again and again: a window waits for a photo while one worker is
// busy with the next photo and the other has just become idle, and a scout
// set out meanwhile waits behind the busy worker; then the window waits for
// the busy one's photo and lends its core again. Each round starts afresh, so
// the idle worker is sometimes idle in time and sometimes not.
TEST(PhotoSupplyStress, AWindowWaitsWhileAScoutWaitsBehindABusyWorker)
{
    programClock().reset();
    auto waiter = std::make_shared<SpinningWaiter>();
    programClock().setWaiter(waiter);
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    PlainShowOptions opts;
    opts.photos << writeBytes(dir, QStringLiteral("damaged.jpg"), QByteArray("no photo"))
                << writeJpeg(dir, QStringLiteral("slow.jpg"), 24, 16);
    for (int k = 0; k < 20; ++k)
        opts.photos << writeBytes(dir, QStringLiteral("empty%1.jpg").arg(k), QByteArray());
    const PhotoFit fit = PhotoFit::height(60);
    const int windowAddress = 0;
    const PhotoClient window(&windowAddress);

    for (int round = 0; round < 200; ++round) {
        // The damaged photo and the slow one each wait at a gate of their own.
        auto damagedGate = std::make_shared<std::atomic<bool>>(false);
        auto slowGate = std::make_shared<std::atomic<bool>>(false);
        PrefetchPhotoSource::Limits limits;
        limits.threads = 1;
        auto ahead = std::make_unique<PrefetchPhotoSource>(
            limits, [damagedGate, slowGate](const QString &path, PhotoFit f, const LoadControl &control) {
                const auto &gate = path.endsWith(QLatin1String("slow.jpg")) ? slowGate : damagedGate;
                while (!gate->load() && !control.cancelled())
                    std::this_thread::yield();
                return LoadPhoto(path, f, control);
            });
        // The damaged photo and the slow one are decoded ahead, one on each
        // worker once the window waits for the first (and lends its core).
        ahead->WillNeed(window, opts, 0, fit, 2);
        waiter->onWait = [damagedGate] { damagedGate->store(true); };
        EXPECT_FALSE(ahead->Load(opts.PhotoAt(0), fit).ok());
        // A failure was seen: the next look-ahead sends a scout, which waits
        // behind the slow decode, and the window then waits for that.
        ahead->WillNeed(window, opts, 1, fit, 1);
        waiter->onWait = [slowGate] { slowGate->store(true); };
        EXPECT_TRUE(ahead->Load(opts.PhotoAt(1), fit).ok());
        ahead->waitForIdle();
        EXPECT_TRUE(ahead->KnownBad(opts.PhotoAt(2))) << "the scout looked ahead";
        waiter->onWait = {};
        ASSERT_TRUE(ahead->shutDown(30000));
    }
    programClock().reset();
}
