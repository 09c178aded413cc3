// The look-ahead cache: it serves the windows that run now, stays within its
// bound, puts a missed load first, and never lets one photo hold the show for
// good.
#include "effects/framework/PlainShowOptions.h"
#include "effects/framework/PrefetchPhotoSource.h"
#include "platform/clock/ProgramClock.h"
#include "tests/support/PhotoFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

using namespace orb;
using namespace orb::test;

namespace {

class PrefetchTest : public ::testing::Test {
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
int clients[5];
const void *const clientA = &clients[0], *const clientB = &clients[1], *const clientC = &clients[2],
                  *const clientD = &clients[3], *const clientE = &clients[4];

} // namespace

TEST_F(PrefetchTest, StaysWithinItsBoundOnceTheDecodesHaveFinished)
{
    // Each fitted photo is 800 x 600 x 4 bytes (1.9 MB); room for two.
    photos(12, 800, 600);
    PrefetchPhotoSource::Limits limits;
    limits.maxBytes = 4 * 1024 * 1024;
    PrefetchPhotoSource ahead(limits);
    const PhotoFit fit = PhotoFit::height(600);
    for (int i = 0; i < 10; ++i) {
        ahead.WillNeed(clientA, opts, i, fit, 6);
        ahead.waitForIdle();
        EXPECT_LE(ahead.cachedBytes(), limits.maxBytes) << i;
        EXPECT_GE(ahead.cachedEntries(), 1) << i;
        EXPECT_TRUE(ahead.Load(opts.PhotoAt(i), fit).ok());
    }
    EXPECT_EQ(ahead.hits(), 10);
    EXPECT_LE(ahead.peakCachedBytes(), limits.maxBytes + 800 * 600 * 4);
}

TEST_F(PrefetchTest, WindowsThatCameAndWentLeaveRoomForTheNextOne)
{
    // Four windows with other fits look ahead and close without loading; what
    // they decoded goes with them, and a fifth window must still find its
    // photos decoded.
    photos(6, 400, 300);
    PrefetchPhotoSource::Limits limits;
    limits.maxEntries = 12;
    PrefetchPhotoSource ahead(limits);
    const void *closed[] = {clientA, clientB, clientC, clientD};
    const PhotoFit fits[] = {PhotoFit::height(600), PhotoFit::height(900), PhotoFit::width(300), PhotoFit::width(600)};
    for (int k = 0; k < 4; ++k) {
        ahead.WillNeed(closed[k], opts, 0, fits[k], 3);
        ahead.waitForIdle();
        ahead.Forget(closed[k]);
        EXPECT_EQ(ahead.cachedEntries(), 0) << "a closed window's look-ahead is given back at once";
    }

    const PhotoFit fit = PhotoFit::height(450);
    for (int i = 0; i < 6; ++i) {
        ahead.WillNeed(clientE, opts, i, fit, 3);
        ahead.waitForIdle();
        const int before = ahead.cachedEntries();
        EXPECT_TRUE(ahead.Load(opts.PhotoAt(i), fit).ok());
        EXPECT_EQ(ahead.cachedEntries(), before - 1) << "a photo taken leaves the cache";
    }
    EXPECT_EQ(ahead.hits(), 6);
    EXPECT_EQ(ahead.misses(), 0);
}

TEST_F(PrefetchTest, EntriesStrandedByAReshuffleGoFirst)
{
    photos(8, 400, 300);
    PrefetchPhotoSource::Limits limits;
    limits.maxEntries = 4;
    PrefetchPhotoSource ahead(limits);
    const PhotoFit fit = PhotoFit::height(600);
    ahead.WillNeed(clientA, opts, 0, fit, 4);
    ahead.waitForIdle();
    // The list was reshuffled: the same window now wants other photos.
    std::rotate(opts.photos.begin(), opts.photos.begin() + 4, opts.photos.end());
    ahead.WillNeed(clientA, opts, 0, fit, 4);
    ahead.waitForIdle();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(ahead.Load(opts.PhotoAt(i), fit).ok());
    EXPECT_EQ(ahead.hits(), 4);
}

TEST_F(PrefetchTest, TheEstimateOfADecodeInFlightIsPerFit)
{
    photos(1, 800, 600);
    opts.photos << writeJpeg(dir, "wide.jpg", 2000, 1000);
    PrefetchPhotoSource ahead;
    const PhotoFit fit = PhotoFit::height(600);
    // Before any picture of a fit, a guess large enough for a wide photo.
    EXPECT_GE(ahead.estimateFor(fit), qint64(1067) * 600 * 4);
    const qint64 guess = ahead.estimateFor(fit);
    ASSERT_TRUE(ahead.Load(opts.PhotoAt(1), PhotoFit::none()).ok());
    EXPECT_EQ(ahead.estimateFor(fit), guess) << "a picture of another fit leaves it alone";
    EXPECT_EQ(ahead.estimateFor(PhotoFit::none()), qint64(2000) * 1000 * 4);
    ASSERT_TRUE(ahead.Load(opts.PhotoAt(0), fit).ok());
    EXPECT_EQ(ahead.estimateFor(fit), qint64(800) * 600 * 4);
}

TEST_F(PrefetchTest, AMissedLoadGoesBeforeTheLookAhead)
{
    photos(6, 40, 30);
    const QString urgent = writeJpeg(dir, "urgent.jpg", 40, 30);
    QSemaphore gate;
    std::mutex m;
    QStringList order;
    bool first = true;
    PrefetchPhotoSource::Limits limits;
    limits.threads = 1;
    limits.lendWaitingCore = false; // one worker, so the order is the queue's
    PrefetchPhotoSource ahead(limits, [&](const QString &path, PhotoFit fit, const LoadControl &) {
        bool wait = false;
        {
            std::lock_guard lock(m);
            order << QFileInfo(path).fileName();
            wait = std::exchange(first, false);
        }
        if (wait)
            gate.acquire();
        return LoadPhoto(path, fit);
    });
    auto waiter = std::make_shared<StandInWaiter>();
    // The one worker is busy until the load has queued its photo.
    waiter->onWait = [&] { gate.release(); };
    programClock().setWaiter(waiter);

    ahead.WillNeed(clientA, opts, 0, PhotoFit::height(600), 6);
    // The worker has taken p0 (a thread takes a moment to start).
    QElapsedTimer guard;
    guard.start();
    while (guard.elapsed() < 10000) {
        std::lock_guard lock(m);
        if (!order.isEmpty())
            break;
    }
    EXPECT_TRUE(ahead.Load(urgent, PhotoFit::height(600)).ok());
    ahead.waitForIdle();
    ASSERT_GE(order.size(), 2);
    EXPECT_EQ(order[0], "p0.jpg");
    EXPECT_EQ(order[1], "urgent.jpg") << order.join(" ").toStdString();
}

TEST_F(PrefetchTest, APhotoThatNeverArrivesIsSkippedAndDoesNotStallTheRest)
{
    photos(3, 40, 30);
    const QString stuck = writeJpeg(dir, "stuck.jpg", 40, 30);
    QSemaphore release;
    std::atomic<bool> blocking{true}, hanging{false};
    PrefetchPhotoSource::Limits limits;
    limits.threads = 1;
    PrefetchPhotoSource ahead(limits, [&](const QString &path, PhotoFit fit, const LoadControl &) {
        if (path == stuck && blocking.load()) {
            hanging = true;
            release.acquire(); // a file that hangs the reader
        }
        return LoadPhoto(path, fit);
    });
    auto waiter = std::make_shared<StandInWaiter>();
    // Only the stuck photo runs out its time (once its worker hangs in it, so
    // that the late result comes from a decode that really ran); the others
    // are waited for.
    QString loading;
    waiter->giveUp = [&] {
        if (loading != stuck)
            return false;
        while (!hanging.load())
            std::this_thread::yield();
        return true;
    };
    programClock().setWaiter(waiter);
    const PhotoFit fit = PhotoFit::height(600);

    // The stuck file is first in the list, the others queue behind it.
    opts.photos.prepend(stuck);
    ahead.WillNeed(clientA, opts, 0, fit, 4);
    const double before = programClock().nowMs();
    loading = stuck;
    const PhotoLoadResult r = ahead.Load(stuck, fit);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.error.contains("did not arrive")) << r.error.toStdString();
    EXPECT_EQ(ahead.timeouts(), 1);
    EXPECT_EQ(programClock().nowMs(), before);

    for (int i = 1; i < 4; ++i) {
        loading = opts.PhotoAt(i);
        EXPECT_TRUE(ahead.Load(loading, fit).ok()) << i;
    }

    // The late result is dropped, and while the list stands the photo is not
    // tried again: it costs one wait, not one per pass.
    blocking = false;
    release.release();
    ahead.waitForIdle();
    const int misses = ahead.misses();
    loading = stuck;
    waiter->giveUp = [] { return false; };
    EXPECT_FALSE(ahead.Load(stuck, fit).ok());
    EXPECT_EQ(ahead.misses(), misses) << "not decoded again";
    // A list loaded anew tries it again.
    ahead.ListChanged();
    EXPECT_TRUE(ahead.Load(stuck, fit).ok());
    EXPECT_EQ(ahead.misses(), misses + 1);
}

// A photo a window waits for can sit behind look-ahead whose workers hang in
// the file system (a hung mount): those are given up like a photo waited for,
// another worker takes their place, and the photo comes.
TEST_F(PrefetchTest, WorkersHungOnLookAheadAreReplacedForThePhotoAWindowWaitsFor)
{
    photos(1, 40, 30);
    const QString hung = writeJpeg(dir, "hung.jpg", 40, 30);
    std::atomic<bool> gate{false}, inRead{false}, goodStarted{false};
    auto ticks = std::make_shared<std::atomic<qint64>>(0);
    PrefetchPhotoSource::Limits limits;
    limits.threads = 1;
    limits.lendWaitingCore = false;
    PrefetchPhotoSource ahead(
        limits,
        [&](const QString &path, PhotoFit fit, const LoadControl &control) {
            if (path == hung) {
                control.blocking(true); // a read that does not return
                inRead = true;
                while (!gate.load())
                    std::this_thread::yield();
                control.blocking(false);
            } else {
                goodStarted = true;
            }
            return LoadPhoto(path, fit);
        },
        // Moves on each time it is read, until the good photo's decode began.
        [&] { return goodStarted.load() ? ticks->load() : ticks->fetch_add(1); });
    programClock().setWaiter(std::make_shared<StandInWaiter>());
    const PhotoFit fit = PhotoFit::height(600);
    PlainShowOptions other;
    other.photos << hung;
    ahead.WillNeed(clientB, other, 0, fit, 1); // another window's look-ahead takes the one worker
    while (!inRead.load())
        std::this_thread::yield();
    EXPECT_TRUE(ahead.Load(opts.PhotoAt(0), fit).ok());
    EXPECT_TRUE(ahead.KnownBad(hung)) << "the hung photo is not tried again while the list stands";
    EXPECT_EQ(ahead.timeouts(), 1);
    gate = true;
}

TEST_F(PrefetchTest, ShuttingDownDecodesNothingMoreOfTheLookAhead)
{
    photos(8, 40, 30);
    QSemaphore gate;
    std::atomic<int> decoded{0};
    PrefetchPhotoSource::Limits limits;
    limits.threads = 1;
    auto ahead =
        std::make_unique<PrefetchPhotoSource>(limits, [&](const QString &path, PhotoFit fit, const LoadControl &) {
            if (decoded.fetch_add(1) == 0)
                gate.acquire();
            return LoadPhoto(path, fit);
        });
    ahead->WillNeed(clientA, opts, 0, PhotoFit::height(600), 8);
    while (decoded.load() == 0)
        std::this_thread::yield(); // the first decode has begun
    ahead->stopDecodingAhead();
    gate.release();
    ahead.reset();
    EXPECT_EQ(decoded.load(), 1) << "only the decode already running finishes";
}

TEST_F(PrefetchTest, WhileAWindowWaitsAnotherWorkerUsesItsCore)
{
    photos(2, 40, 30);
    PrefetchPhotoSource::Limits limits;
    limits.threads = 1;
    std::atomic<int> started{0};
    std::atomic<bool> alone{false};
    // Each decode goes on only once both have started: with one worker the
    // first would wait for the second for good (up to the guard).
    PrefetchPhotoSource ahead(limits, [&](const QString &path, PhotoFit fit, const LoadControl &) {
        ++started;
        QElapsedTimer guard;
        guard.start();
        while (started.load() < 2) {
            if (guard.elapsed() > 10000) {
                alone = true;
                break;
            }
            std::this_thread::yield();
        }
        return LoadPhoto(path, fit);
    });
    programClock().setWaiter(std::make_shared<StandInWaiter>());
    const PhotoFit fit = PhotoFit::height(600);
    ahead.WillNeed(clientA, opts, 0, fit, 2);
    EXPECT_TRUE(ahead.Load(opts.PhotoAt(0), fit).ok());
    EXPECT_TRUE(ahead.Load(opts.PhotoAt(1), fit).ok());
    EXPECT_FALSE(alone.load());
    EXPECT_EQ(started.load(), 2);
}

TEST_F(PrefetchTest, AListNoLongerThanTheLookAheadIsWantedWholeAcrossItsEnd)
{
    const PhotoFit fit = PhotoFit::height(600);
    struct Case {
        int photos, from, count;
        int ahead; // decodes started by the look-ahead
    };
    for (const Case c : {Case{6, 4, 8, 6}, Case{6, 0, 6, 6}, Case{10, 6, 8, 4}, Case{10, 0, 8, 8}}) {
        PlainShowOptions o;
        for (int i = 0; i < c.photos; ++i)
            o.photos << writeJpeg(dir, QStringLiteral("c%1.jpg").arg(i), 40, 30);
        std::atomic<int> decodes{0};
        PrefetchPhotoSource ahead({}, [&](const QString &path, PhotoFit f, const LoadControl &) {
            ++decodes;
            return LoadPhoto(path, f);
        });
        ahead.WillNeed(clientA, o, c.from, fit, c.count);
        ahead.waitForIdle();
        EXPECT_EQ(decodes.load(), c.ahead) << c.photos << " from " << c.from;
        // After the end, the reshuffled list is served from the cache.
        if (c.photos <= c.count) {
            for (int i = 0; i < c.photos; ++i)
                EXPECT_TRUE(ahead.Load(o.PhotoAt((c.from + i) % c.photos), fit).ok());
            EXPECT_EQ(ahead.misses(), 0);
        }
    }
}

TEST_F(PrefetchTest, TheLimitsCountFromTheDecodeAndTheStuckCallNotFromTheQueue)
{
    photos(1, 40, 30);
    const QString slow = opts.PhotoAt(0);
    const QString queued = writeJpeg(dir, "queued.jpg", 40, 30);
    const QString hung = writeJpeg(dir, "hung.jpg", 40, 30);
    QSemaphore slowGate, slowEntered, hungGate, hungEntered;
    std::atomic<qint64> wall{0};
    PrefetchPhotoSource::Limits limits;
    limits.threads = 1;
    limits.lendWaitingCore = false; // one worker: what is queued waits its turn
    PrefetchPhotoSource ahead(
        limits,
        [&](const QString &path, PhotoFit fit, const LoadControl &control) {
            if (path == slow) {
                slowEntered.release();
                slowGate.acquire(); // a long decode, not a stuck call
            }
            if (path == hung) {
                control.blocking(true); // a read that does not come back
                hungEntered.release();
                hungGate.acquire();
                control.blocking(false);
            }
            return LoadPhoto(path, fit);
        },
        [&] { return wall.load(); });
    auto waiter = std::make_shared<StandInWaiter>();
    programClock().setWaiter(waiter);
    const PhotoFit fit = PhotoFit::height(600);

    // A photo queued behind a long decode: a minute passes before its decode
    // begins, and it still counts as on time.
    ahead.WillNeed(clientA, opts, 0, fit, 1);
    slowEntered.acquire();
    waiter->onWait = [&] {
        wall += 60000;
        slowGate.release();
    };
    EXPECT_TRUE(ahead.Load(queued, fit).ok());
    EXPECT_EQ(ahead.timeouts(), 0);
    waiter->onWait = nullptr;
    EXPECT_TRUE(ahead.Load(slow, fit).ok());

    // A file-system call that does not return is given up after its own
    // limit, long before a decode's.
    PlainShowOptions one;
    one.photos << hung;
    ahead.WillNeed(clientA, one, 0, fit, 1);
    hungEntered.acquire();
    waiter->onWait = [&] { wall += limits.stuckCallMs + 1; };
    ASSERT_LT(limits.stuckCallMs + 1, limits.holdTimeoutMs);
    const PhotoLoadResult r = ahead.Load(hung, fit);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(ahead.timeouts(), 1);
    EXPECT_TRUE(ahead.failed().Stuck(hung));
    hungGate.release();
}

TEST_F(PrefetchTest, ADamagedPhotoIsReadOncePerListUntilItChanges)
{
    // The photo is damaged by one byte; mended in place with its old size and
    // time it is still skipped (it was not read again), touched it loads.
    const QString path = writeJpeg(dir, "d.jpg", 40, 30);
    QByteArray bytes;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
    }
    const QDateTime then = QFileInfo(path).lastModified().addSecs(-100);
    auto write = [&](char first, const QDateTime &time) {
        QByteArray b = bytes;
        b[0] = first;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(b);
        f.flush();
        ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
    };
    programClock().setWaiter(std::make_shared<StandInWaiter>());
    SyncPhotoSource sync;
    PrefetchPhotoSource ahead;
    PlainShowOptions one;
    one.photos << path;
    // The look-ahead looks at the file before the window takes it, as it does
    // in a running show.
    auto lookAhead = [&](PhotoSource *source) {
        source->WillNeed(clientA, one, 0, PhotoFit::height(600), 1);
        if (source == &ahead)
            ahead.waitForIdle();
    };
    for (PhotoSource *source : {static_cast<PhotoSource *>(&sync), static_cast<PhotoSource *>(&ahead)}) {
        write('\0', then);
        EXPECT_FALSE(source->Load(path, PhotoFit::height(600)).ok());
        write(bytes[0], then);
        EXPECT_FALSE(source->Load(path, PhotoFit::height(600)).ok()) << "skipped without reading";
        write(bytes[0], then.addSecs(10));
        lookAhead(source);
        EXPECT_TRUE(source->Load(path, PhotoFit::height(600)).ok()) << "changed, so read again";
        // And a list loaded anew tries everything again.
        write('\0', then);
        EXPECT_FALSE(source->Load(path, PhotoFit::height(600)).ok());
        write(bytes[0], then);
        source->ListChanged();
        EXPECT_TRUE(source->Load(path, PhotoFit::height(600)).ok());
    }
}

TEST_F(PrefetchTest, ShuttingDownStopsRunningDecodesAndLeavesAStuckOneBehind)
{
    photos(2, 40, 30);
    std::atomic<bool> sawCancel{false}, stuckDone{false};
    QSemaphore running, stuckGate;
    PrefetchPhotoSource::Limits limits;
    limits.threads = 2;
    auto ahead =
        std::make_unique<PrefetchPhotoSource>(limits, [&](const QString &path, PhotoFit, const LoadControl &control) {
            running.release();
            if (path == opts.PhotoAt(0)) {
                // A decode that goes on until it is not wanted any more.
                while (!control.cancelled())
                    std::this_thread::yield();
                sawCancel = true;
            } else {
                stuckGate.acquire(); // stuck where nothing can stop it
                stuckDone = true;
            }
            PhotoLoadResult r{{}, QStringLiteral("stopped")};
            r.cancelled = true;
            return r;
        });
    ahead->WillNeed(clientA, opts, 0, PhotoFit::height(600), 2);
    running.acquire(2);
    EXPECT_FALSE(ahead->shutDown(50)) << "one worker cannot be stopped";
    QElapsedTimer guard;
    guard.start();
    while (!sawCancel.load() && guard.elapsed() < 30000)
        std::this_thread::yield();
    EXPECT_TRUE(sawCancel.load()) << "the other stopped when asked";
    ahead.reset(); // does not wait for the stuck worker again
    stuckGate.release();
    while (!stuckDone.load())
        std::this_thread::yield();
}

TEST_F(PrefetchTest, AWaitedPhotoQueuedBehindTheLookAheadGoesNext)
{
    photos(8, 40, 30);
    QSemaphore gate;
    std::mutex m;
    QStringList order;
    PrefetchPhotoSource::Limits limits;
    limits.threads = 1;
    limits.lendWaitingCore = false; // one worker, so the order is the queue's
    PrefetchPhotoSource ahead(limits, [&](const QString &path, PhotoFit fit, const LoadControl &) {
        bool first = false;
        {
            std::lock_guard lock(m);
            first = order.isEmpty();
            order << QFileInfo(path).fileName();
        }
        if (first)
            gate.acquire(); // the worker is busy until the window waits
        return LoadPhoto(path, fit);
    });
    auto waiter = std::make_shared<StandInWaiter>();
    waiter->onWait = [&] { gate.release(); };
    programClock().setWaiter(waiter);
    const PhotoFit fit = PhotoFit::height(600);

    // p0 is being decoded, p1 .. p7 wait for the worker; the window needs p6.
    ahead.WillNeed(clientA, opts, 0, fit, 8);
    for (QElapsedTimer guard; !guard.isValid() || guard.elapsed() < 10000;) {
        if (!guard.isValid())
            guard.start();
        std::lock_guard lock(m);
        if (!order.isEmpty())
            break;
    }
    EXPECT_TRUE(ahead.Load(opts.PhotoAt(6), fit).ok());
    ahead.waitForIdle();
    ASSERT_EQ(order.size(), 8);
    EXPECT_EQ(order[0], "p0.jpg");
    EXPECT_EQ(order[1], "p6.jpg") << order.join(" ").toStdString();
    EXPECT_EQ(ahead.hits(), 1) << "served by the look-ahead's own decode, not a second one";
}

TEST_F(PrefetchTest, AShortListIsDecodedOnceNotOncePerUse)
{
    // Five photos and a window that takes ten ahead: the list comes round
    // within its look-ahead, so each photo is decoded once for all its uses.
    photos(5, 40, 30);
    std::atomic<int> decodes{0};
    PrefetchPhotoSource ahead({}, [&](const QString &path, PhotoFit fit, const LoadControl &) {
        ++decodes;
        return LoadPhoto(path, fit);
    });
    const PhotoFit fit = PhotoFit::height(600);
    for (int use = 0; use < 20; ++use) {
        const int at = use % 5;
        ahead.WillNeed(clientA, opts, at, fit, 10);
        ahead.waitForIdle();
        ASSERT_TRUE(ahead.Load(opts.PhotoAt(at), fit).ok()) << use;
    }
    EXPECT_EQ(decodes.load(), 5);
    EXPECT_EQ(ahead.hits(), 20);

    // A photo that no window will take again leaves the cache.
    ahead.WillNeed(clientA, opts, 0, fit, 1);
    EXPECT_EQ(ahead.cachedEntries(), 1);
    ahead.Forget(clientA);
    ahead.WillNeed(clientB, opts, 0, fit, 0);
    EXPECT_EQ(ahead.cachedEntries(), 0);
}

TEST_F(PrefetchTest, AfterAFailureAScoutWeedsOutFilesThatCannotBePhotos)
{
    // A folder of fragments: empty files and garbage, with a photo in
    // disguise, a cut-off JPEG (its header is whole) and a good photo among
    // them. Only a decode can judge the last three.
    photos(1, 40, 30);
    const QString good = opts.photos.takeFirst();
    QStringList bad;
    for (int i = 0; i < 300; ++i)
        bad << writeBytes(dir, QStringLiteral("e%1.jpg").arg(i), i % 3 ? QByteArray() : QByteArray("garbage"));
    QImage png(8, 8, QImage::Format_RGB32);
    png.fill(Qt::red);
    const QString disguised = dir.filePath("png.jpg");
    ASSERT_TRUE(png.save(disguised, "PNG"));
    QByteArray jpeg;
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        jpeg = f.readAll();
    }
    const QString cut = writeBytes(dir, "cut.jpg", jpeg.left(jpeg.size() / 2));
    opts.photos = QStringList{bad[0]} << bad.mid(1, 150) << disguised << cut << bad.mid(151) << good;

    programClock().setWaiter(std::make_shared<StandInWaiter>());
    PrefetchPhotoSource ahead;
    // A list of good photos sends out no scout.
    ahead.WillNeed(clientA, opts, 0, PhotoFit::height(600), 2);
    ahead.waitForIdle();
    EXPECT_EQ(ahead.scoutsStarted(), 0);

    EXPECT_FALSE(ahead.Load(bad[0], PhotoFit::height(600)).ok());
    ahead.WillNeed(clientA, opts, 1, PhotoFit::height(600), 2);
    ahead.WillNeed(clientA, opts, 1, PhotoFit::height(600), 2);
    ahead.waitForIdle();
    EXPECT_EQ(ahead.scoutsStarted(), 1) << "one scout per failure seen";
    for (const QString &path : bad)
        EXPECT_TRUE(ahead.KnownBad(path)) << qPrintable(path);
    for (const QString &path : {disguised, cut, good})
        EXPECT_FALSE(ahead.KnownBad(path)) << qPrintable(path);
    EXPECT_TRUE(ahead.Load(disguised, PhotoFit::height(600)).ok());
    EXPECT_TRUE(ahead.Load(good, PhotoFit::height(600)).ok());

    // A file that is mended is looked at again by the look-ahead, and a list
    // loaded anew starts with nothing known.
    writeBytes(dir, "e1.jpg", jpeg);
    PlainShowOptions mended;
    mended.photos << bad[1];
    ahead.WillNeed(clientB, mended, 0, PhotoFit::height(600), 1);
    ahead.waitForIdle();
    EXPECT_FALSE(ahead.KnownBad(bad[1])) << "a changed file is tried again";
    ahead.ListChanged();
    EXPECT_FALSE(ahead.KnownBad(bad[2]));
}

// A long run of damaged files is looked over from two places at once, the
// second on a worker of its own: the good photos far ahead are reached while
// the files near the cursor are still being looked at.
TEST_F(PrefetchTest, ALongRunOfDamagedFilesIsLookedOverFromHalfWayOnAsWell)
{
    photos(10, 40, 30);
    QStringList bad;
    for (int i = 0; i < 3000; ++i)
        bad << writeBytes(dir, QStringLiteral("e%1.jpg").arg(i), QByteArray());
    const QStringList good = opts.photos;
    opts.photos = bad.mid(0, 2500) << good << bad.mid(2500);

    programClock().setWaiter(std::make_shared<StandInWaiter>());
    PrefetchPhotoSource::Limits limits;
    limits.threads = 1;
    limits.lendWaitingCore = false;
    PrefetchPhotoSource ahead(limits);
    const PhotoFit fit = PhotoFit::height(600);
    EXPECT_FALSE(ahead.Load(bad[0], fit).ok());
    ahead.WillNeed(clientA, opts, 1, fit, 1);
    EXPECT_EQ(ahead.workerThreads(), 2) << "the scout from half-way on has a worker of its own";
    ahead.waitForIdle();
    for (const QString &path : good)
        EXPECT_FALSE(ahead.KnownBad(path)) << qPrintable(path);
    for (int i : {1, 1200, 1600, 2499})
        EXPECT_TRUE(ahead.KnownBad(bad[i])) << i;
}
