// The look-ahead's cache: it stays within its bound in bytes and entries,
// gives back what no running window wants (oldest first), keeps a photo that
// a short list brings round again, and counts a decode in flight at an
// estimate for its fit.
#include "effects/framework/DecodeCache.h"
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

class DecodeCacheTest : public PhotoSupplyTest {};

// A picture of w x h pixels, as a worker would leave it.
PhotoLoadResult picture(int w, int h)
{
    PhotoLoadResult r;
    r.image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    return r;
}

// What a photo of w x h pixels holds in the cache: the picture and the mip
// levels made with it.
qint64 heldFor(int w, int h)
{
    const QImage image(w, h, QImage::Format_RGB32);
    return image.sizeInBytes() + qint64(MipLevels::Of(image)->bytes());
}

} // namespace

TEST_F(DecodeCacheTest, StaysWithinItsBoundOnceTheDecodesHaveFinished)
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

TEST_F(DecodeCacheTest, WindowsThatCameAndWentLeaveRoomForTheNextOne)
{
    // Four windows with other fits look ahead and close without loading; what
    // they decoded goes with them, and a fifth window must still find its
    // photos decoded.
    photos(6, 400, 300);
    PrefetchPhotoSource::Limits limits;
    limits.maxEntries = 12;
    PrefetchPhotoSource ahead(limits);
    const PhotoClient closed[] = {clientA, clientB, clientC, clientD};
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

TEST_F(DecodeCacheTest, EntriesStrandedByAReshuffleGoFirst)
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

TEST_F(DecodeCacheTest, TheEstimateOfADecodeInFlightIsPerFit)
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
    EXPECT_EQ(ahead.estimateFor(PhotoFit::none()), heldFor(2000, 1000));
    ASSERT_TRUE(ahead.Load(opts.PhotoAt(0), fit).ok());
    EXPECT_EQ(ahead.estimateFor(fit), heldFor(800, 600));
}

TEST_F(DecodeCacheTest, AShortListIsDecodedOnceNotOncePerUse)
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

// The cache on its own, over a queue that no worker takes from: decodes stay
// in flight until the test finishes them.
TEST(DecodeCache, MakesRoomFromTheOldestEntryNoWindowWants)
{
    auto queue = std::make_shared<DecodeQueue>();
    const PhotoFit fit = PhotoFit::height(100);
    DecodeCache cache(queue, qint64(1) << 40, 3);
    const std::shared_ptr<DecodeJob> a = cache.add("a", fit, false)->job;
    cache.add("b", fit, false);
    cache.add("c", fit, false);
    EXPECT_EQ(queue->size(), 3);

    // b is wanted, a is older than c: a goes, and its decode is never started.
    ASSERT_TRUE(cache.makeRoom(0, [](const DecodeCache::Entry &e) { return e.path == "b"; }));
    EXPECT_EQ(cache.size(), 2);
    EXPECT_EQ(cache.find("a", fit), cache.end());
    EXPECT_NE(cache.find("c", fit), cache.end());
    EXPECT_TRUE(a->dropped.load());
    EXPECT_EQ(queue->size(), 2);

    // What is wanted fills the cache: no room, nothing dropped.
    cache.add("d", fit, false);
    EXPECT_FALSE(cache.makeRoom(0, [](const DecodeCache::Entry &) { return true; }));
    EXPECT_EQ(cache.size(), 3);

    // The bound in bytes: each entry counts 1000 bytes, room for two.
    DecodeCache small(queue, 2500, 10);
    small.notePicture(fit, 1000);
    small.add("x", fit, false);
    small.add("y", fit, false);
    ASSERT_TRUE(small.makeRoom(1000, [](const DecodeCache::Entry &) { return false; }));
    EXPECT_EQ(small.size(), 1);
    EXPECT_EQ(small.find("x", fit), small.end()) << "the oldest went";
}

TEST(DecodeCache, CountsADecodeInFlightAtItsEstimateAndAFinishedOneAtItsSize)
{
    auto queue = std::make_shared<DecodeQueue>();
    const PhotoFit fit = PhotoFit::height(100);
    DecodeCache cache(queue, qint64(1) << 40, 10);
    const qint64 guess = cache.estimateFor(fit);
    EXPECT_EQ(guess, qint64(2) * 100 * 100 * 4) << "as wide as 2:1 before any picture";
    const std::shared_ptr<DecodeJob> first = cache.add("a", fit, false)->job;
    cache.add("b", fit, false);
    EXPECT_EQ(cache.cachedBytes(), 0);
    EXPECT_EQ(cache.committedBytes(), 2 * guess);

    first->finish(picture(50, 100));
    EXPECT_EQ(cache.cachedBytes(), 50 * 100 * 4);
    EXPECT_EQ(cache.committedBytes(), 50 * 100 * 4 + guess);

    // The estimate is the largest of the last eight pictures of the fit.
    cache.notePicture(fit, 5000);
    for (int i = 0; i < 7; ++i)
        cache.notePicture(fit, 100);
    EXPECT_EQ(cache.estimateFor(fit), 5000);
    cache.notePicture(fit, 100);
    EXPECT_EQ(cache.estimateFor(fit), 100) << "an odd picture is forgotten after eight more";
    EXPECT_EQ(cache.committedBytes(), 50 * 100 * 4 + 100);
    EXPECT_EQ(cache.estimateFor(PhotoFit::width(100)), qint64(100) * 150 * 4) << "each fit has its own";
}

TEST(DecodeCache, DroppingStopsTheDecodeAndErasingLeavesItAlone)
{
    auto queue = std::make_shared<DecodeQueue>();
    const PhotoFit fit = PhotoFit::height(100);
    DecodeCache cache(queue, qint64(1) << 40, 10);
    const std::shared_ptr<DecodeJob> a = cache.add("a", fit, false)->job;
    const std::shared_ptr<DecodeJob> b = cache.add("b", fit, false)->job;
    const std::shared_ptr<DecodeJob> urgent = cache.add("u", fit, true)->job;
    EXPECT_EQ(queue->take(), urgent) << "an urgent decode is queued first";

    cache.eraseIf([](const DecodeCache::Entry &e) { return e.path == "a"; });
    EXPECT_FALSE(a->dropped.load());
    EXPECT_EQ(queue->size(), 2) << "its decode goes on";
    cache.dropIf([](const DecodeCache::Entry &e) { return e.path == "b"; });
    EXPECT_TRUE(b->dropped.load());
    EXPECT_EQ(queue->size(), 1);
    EXPECT_EQ(cache.find(urgent), std::prev(cache.end()));
    EXPECT_EQ(cache.size(), 1);
}
