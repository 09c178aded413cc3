// Stuck decodes: a photo that never arrives costs one bounded wait, a worker
// hung in the file system is replaced, the limits count from the decode and
// the call, and shutting down leaves a stuck worker behind.
#include "effects/framework/FailedPhotos.h"
#include "effects/framework/PlainShowOptions.h"
#include "effects/framework/PrefetchPhotoSource.h"
#include "effects/framework/StuckDecodes.h"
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

class StuckDecodesTest : public PhotoSupplyTest {};

std::shared_ptr<DecodeJob> jobFor(const QString &path, qint64 startedMs, qint64 blockedSinceMs)
{
    auto job = std::make_shared<DecodeJob>();
    job->path = path;
    job->startedMs = startedMs;
    job->blockedSinceMs = blockedSinceMs;
    return job;
}

} // namespace

TEST_F(StuckDecodesTest, APhotoThatNeverArrivesIsSkippedAndDoesNotStallTheRest)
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
TEST_F(StuckDecodesTest, WorkersHungOnLookAheadAreReplacedForThePhotoAWindowWaitsFor)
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

TEST_F(StuckDecodesTest, TheLimitsCountFromTheDecodeAndTheStuckCallNotFromTheQueue)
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

TEST_F(StuckDecodesTest, ShuttingDownStopsRunningDecodesAndLeavesAStuckOneBehind)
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

TEST(StuckDecodes, AWaitedDecodeIsOverdueOnlyPastTheLimitsCountedFromItsStartAndItsCall)
{
    const StuckDecodes stuck({1000, 300, 2});
    struct Case {
        const char *what;
        qint64 started, blocked, now;
        bool overdue;
    };
    const Case cases[] = {
        {"still queued: the queue's time does not count", -1, -1, 100000, false},
        {"at the decode limit", 0, -1, 1000, false},
        {"past the decode limit", 0, -1, 1001, true},
        {"in a call as long as its limit", 900, 500, 800, false},
        {"in a call past its limit", 900, 500, 801, true},
        {"out of the call again", 900, -1, 1800, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stuck.overdue(*jobFor("p", c.started, c.blocked), c.now), c.overdue) << c.what;
}

TEST(StuckDecodes, GivesUpLookAheadStuckInACallUpToTheWorkersItMayReplace)
{
    FailedPhotos failed;
    StuckDecodes stuck({1000, 300, 2});
    const qint64 now = 5000;
    const auto waited = jobFor("waited", 0, 0);
    const auto finished = jobFor("finished", 0, 0);
    finished->finish({});
    struct Case {
        const char *what;
        std::shared_ptr<DecodeJob> job;
    };
    const Case kept[] = {
        {"merely long", jobFor("long", 0, -1)},
        {"a call not yet past its limit", jobFor("short", 4800, 4800)},
        {"the photo a window waits for", waited},
        {"finished", finished},
    };
    for (const Case &c : kept) {
        EXPECT_FALSE(stuck.giveUpLookAhead(c.job, waited, failed, now)) << c.what;
        EXPECT_FALSE(c.job != waited && c.job->dropped.load()) << c.what;
    }
    EXPECT_EQ(stuck.replaced(), 0);

    const auto a = jobFor("a", 0, 0), b = jobFor("b", 0, 0), c = jobFor("c", 0, 0);
    EXPECT_TRUE(stuck.giveUpLookAhead(a, waited, failed, now));
    EXPECT_TRUE(stuck.giveUpLookAhead(b, waited, failed, now));
    EXPECT_FALSE(stuck.giveUpLookAhead(c, waited, failed, now)) << "two workers replaced at most";
    EXPECT_TRUE(a->dropped.load());
    EXPECT_TRUE(failed.Stuck("a"));
    EXPECT_FALSE(failed.Stuck("c"));
    EXPECT_EQ(stuck.replaced(), 2);
    EXPECT_FALSE(stuck.noWorkerInTime(0, 1000));
    EXPECT_TRUE(stuck.noWorkerInTime(0, 1001)) << "every replacement stuck, and the decode limit passed";

    // A stuck decode that came back frees its place.
    a->finish({});
    stuck.forgetFinishedDecodes();
    EXPECT_EQ(stuck.replaced(), 1);
    EXPECT_FALSE(stuck.noWorkerInTime(0, 100000));
    EXPECT_TRUE(stuck.giveUpLookAhead(c, waited, failed, now));
}

TEST(StuckDecodes, GivesUpAScoutStuckInACallAndNotesTheFileItLooksAt)
{
    FailedPhotos failed;
    StuckDecodes stuck({1000, 300, 1});
    auto paths = std::make_shared<std::vector<QString>>(std::vector<QString>{"x", "y"});
    auto run = std::make_shared<PhotoScout>();
    run->paths = paths;
    run->end = 2;
    run->at = 1;
    EXPECT_FALSE(stuck.giveUpScout(run, failed, 5000)) << "in no call";
    run->blockedSinceMs = 4000;
    run->done = true;
    EXPECT_FALSE(stuck.giveUpScout(run, failed, 5000)) << "through already";
    run->done = false;
    EXPECT_TRUE(stuck.giveUpScout(run, failed, 5000));
    EXPECT_TRUE(failed.Stuck("y"));
    EXPECT_FALSE(failed.Stuck("x"));
    EXPECT_EQ(stuck.replaced(), 1);
    stuck.replaceWaited(jobFor("w", 0, 0));
    EXPECT_EQ(stuck.replaced(), 2) << "a waited decode is replaced as long as fewer decodes are stuck";
    run->done = true;
    stuck.forgetFinishedScouts();
    EXPECT_EQ(stuck.replaced(), 1);
}
