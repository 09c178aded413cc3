// The scout: after a failure it weeds out the files ahead that cannot be
// photos, stops once it has found a few plausible ones, and looks over a long
// list from half-way on as well.
#include "effects/framework/FailedPhotos.h"
#include "effects/framework/PhotoScout.h"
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

class PhotoScoutTest : public PhotoSupplyTest {};

} // namespace

TEST_F(PhotoScoutTest, AfterAFailureAScoutWeedsOutFilesThatCannotBePhotos)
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
TEST_F(PhotoScoutTest, ALongRunOfDamagedFilesIsLookedOverFromHalfWayOnAsWell)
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

TEST_F(PhotoScoutTest, ARunStopsOnceItHasFoundAFewPlausiblePhotos)
{
    // A damaged file, nine photos, another damaged file: eight plausible
    // photos are enough, so the last file is never looked at.
    const QString first = writeBytes(dir, "first.jpg", QByteArray("garbage"));
    photos(9, 8, 8);
    const QString last = writeBytes(dir, "last.jpg", QByteArray());
    auto paths = std::make_shared<std::vector<QString>>();
    paths->push_back(first);
    for (const QString &p : opts.photos)
        paths->push_back(p);
    paths->push_back(last);
    FailedPhotos failed;
    const std::atomic<bool> closing{false};
    const WallClock wall = [] { return qint64(0); };

    PhotoScout run;
    run.paths = paths;
    run.end = qint64(paths->size());
    while (run.lookOverChunk(closing, failed, wall)) {
    }
    EXPECT_TRUE(run.done.load());
    EXPECT_TRUE(failed.Failed(first));
    EXPECT_FALSE(failed.Failed(last));
    EXPECT_EQ(run.at.load(), 8);

    // Once the source closes, a run stops without looking at anything.
    PhotoScout closed;
    closed.paths = paths;
    closed.end = qint64(paths->size());
    const std::atomic<bool> closingNow{true};
    EXPECT_FALSE(closed.lookOverChunk(closingNow, failed, wall));
    EXPECT_TRUE(closed.done.load());
    EXPECT_EQ(closed.at.load(), 0);
}

TEST(PhotoScouts, AStuckScoutStopsEveryScoutOfItsWindow)
{
    // A queue no worker takes from: the scouts stay queued.
    auto queue = std::make_shared<DecodeQueue>();
    PhotoScouts scouts(queue, std::make_shared<std::atomic<bool>>(false), std::make_shared<FailedPhotos>(),
                       [] { return qint64(0); });
    PlainShowOptions longList, shortList;
    for (int i = 0; i < 2000; ++i)
        longList.photos << QStringLiteral("/nowhere/%1.jpg").arg(i);
    shortList.photos << QStringLiteral("/nowhere/one.jpg");
    scouts.start(clientA, longList, 0);
    scouts.start(clientB, shortList, 0);
    EXPECT_EQ(scouts.farRunning(), 1) << "the long list is looked over from half-way on as well";
    EXPECT_FALSE(scouts.done(clientA));
    EXPECT_FALSE(scouts.done(clientB));
    EXPECT_TRUE(scouts.done(clientC)) << "a window without scouts";

    std::vector<std::shared_ptr<PhotoScout>> offered;
    scouts.giveUpStuck([&](const std::shared_ptr<PhotoScout> &run) {
        offered.push_back(run);
        return false;
    });
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_FALSE(scouts.done(clientA)) << "none taken, none stopped";

    // The far scout of the long list is stuck: both of that window's stop.
    scouts.giveUpStuck([&](const std::shared_ptr<PhotoScout> &run) { return run == offered[1]; });
    EXPECT_TRUE(offered[0]->stop.load());
    EXPECT_TRUE(offered[1]->stop.load());
    EXPECT_FALSE(offered[2]->stop.load());
    EXPECT_TRUE(scouts.done(clientA));
    EXPECT_EQ(scouts.farRunning(), 0);

    scouts.stopAll();
    EXPECT_TRUE(offered[2]->stop.load());
    EXPECT_TRUE(scouts.done(clientB));
}
