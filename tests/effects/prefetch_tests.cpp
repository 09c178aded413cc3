// The look-ahead's scheduling: it decodes what the running windows will take,
// puts a missed load or a waited photo first, lends a waiting window's core,
// and stops decoding when it shuts down. Its parts have tests of their own:
// decode_cache_tests.cpp, stuck_decodes_tests.cpp, photo_scout_tests.cpp.
#include "effects/framework/PlainShowOptions.h"
#include "effects/framework/PrefetchPhotoSource.h"
#include "platform/clock/ProgramClock.h"
#include "tests/effects/PhotoSupplyFixture.h"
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

class PrefetchTest : public PhotoSupplyTest {};

} // namespace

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
    // Each decode goes on only once both have started: with one worker the
    // first would wait for the second for good (up to the guard).
    SideBySideDecodes decodes(2);
    PrefetchPhotoSource ahead(limits, decodes.decoder());
    programClock().setWaiter(std::make_shared<StandInWaiter>());
    const PhotoFit fit = PhotoFit::height(600);
    ahead.WillNeed(clientA, opts, 0, fit, 2);
    EXPECT_TRUE(ahead.Load(opts.PhotoAt(0), fit).ok());
    EXPECT_TRUE(ahead.Load(opts.PhotoAt(1), fit).ok());
    EXPECT_FALSE(decodes.alone.load());
    EXPECT_EQ(decodes.started.load(), 2);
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
