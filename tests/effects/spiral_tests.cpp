// The spiral: placement along the cursor, fade-in, the camera run, the limit of 30.
#include "EffectTest.h"
#include "effects/framework/PlainShowOptions.h"
#include "effects/spiral/Unit5.h"
#include "platform/clock/ProgramClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace orb;
using namespace orb::test;

namespace {

class SpiralTest : public EffectTest<TForm5> {
protected:
    void SetUp() override
    {
        setUpEffect(11, 10, [](int i) { return QSize(40 + 4 * i, 30); });
    }
    int rowOf(const TImage3D *p) const
    {
        for (int r = 0; r < 8; ++r) {
            const auto &s = TForm5::SpiralSteps[std::size_t(r)];
            if (p->Position.X == 3 * s[0] && p->Position.Y == 3 * s[1])
                return r;
        }
        return -1;
    }
};

} // namespace

TEST_F(SpiralTest, FirstPhotoOneTickAfterLaunchAheadOfTheCameraFadingIn)
{
    launch();
    programClock().advance(999);
    EXPECT_TRUE(w->FDisplayImageArray.empty());
    programClock().advance(1);
    ASSERT_EQ(w->FDisplayImageArray.size(), 1u);
    TImage3D *p = w->FDisplayImageArray[0];
    EXPECT_FLOAT_EQ(w->Camera1->Position.Z, -9000 + 18);
    EXPECT_FLOAT_EQ(p->Position.Z, w->Camera1->Position.Z + 200);
    EXPECT_EQ(p->Opacity, 0);
    EXPECT_TRUE(p->Visible);
    EXPECT_EQ(p->Scale, (TPoint3D{0.5f, 0.5f, 1}));
    EXPECT_EQ(p->Bitmap.Height(), 600); // fitted to 600 high
    EXPECT_EQ(p->Bitmap.Width(), 800);
    programClock().advance(5000);
    EXPECT_NEAR(p->Opacity, 0.5f, 1e-3);
    programClock().advance(5000);
    EXPECT_EQ(p->Opacity, 1);
    EXPECT_EQ(w->Timer1->Interval(), 1000);
}

TEST_F(SpiralTest, RowsFollowThePhotoCursor)
{
    const QStringList order = opts.photos;
    launch();
    programClock().advance(10 * 1000); // ten photos: the whole list
    ASSERT_EQ(w->FDisplayImageArray.size(), 10u);
    const int expected[10] = {1, 2, 3, 4, 5, 6, 7, 0, 1, 0}; // the last one lands on row 0
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        TImage3D *p = w->FDisplayImageArray[std::size_t(k)];
        EXPECT_EQ(rowOf(p), expected[k]);
        EXPECT_EQ(p->Bitmap.Width(), FittedSize({40 + 4 * k, 30}, PhotoFit::height(600)).width());
        const auto &s = TForm5::SpiralSteps[std::size_t(expected[k])];
        EXPECT_FLOAT_EQ(p->RotationAngle.Y(), TRotation::normalize(60 * s[2]));
        EXPECT_FLOAT_EQ(p->RotationAngle.X(), TRotation::normalize(60 * s[3]));
        // Turned about Y first and then about its own X, a photo's width stays
        // level on every row: it leans in like a tunnel wall, never askew.
        const QVector3D across = p->AbsoluteMatrix().mapVector({1, 0, 0});
        EXPECT_NEAR(across.y(), 0, 1e-5);
        EXPECT_GT(across.length(), 0.4f);
    }
    EXPECT_EQ(opts.shuffles, 1);
    EXPECT_NE(opts.photos, order);
    programClock().advance(1000); // the first photo of the reshuffled list
    EXPECT_EQ(rowOf(w->FDisplayImageArray.back()), 1);
}

TEST_F(SpiralTest, ThirtyFirstPhotoRemovesTheFirstAtOnce)
{
    launch();
    programClock().advance(30 * 1000);
    ASSERT_EQ(w->FDisplayImageArray.size(), 30u);
    ObjectGuard first(w->FDisplayImageArray.front());
    TImage3D *second = w->FDisplayImageArray[1];
    programClock().advance(1000);
    EXPECT_FALSE(first.alive());
    EXPECT_EQ(w->FDisplayImageArray.size(), 30u);
    EXPECT_EQ(w->FDisplayImageArray.front(), second);
    EXPECT_EQ(w->FTotalDone, 30);
}

TEST_F(SpiralTest, LaunchWhileRunningSwitchesOffAndTheCameraRunIsNotRestarted)
{
    launch();
    programClock().advance(3000);
    const float camZ = w->Camera1->Position.Z;
    launch(); // toggles the timer off
    EXPECT_FALSE(w->Timer1->Enabled());
    programClock().advance(5000);
    EXPECT_EQ(w->FDisplayImageArray.size(), 3u);
    EXPECT_GT(w->Camera1->Position.Z, camZ); // the camera goes on
    w->FormKeyDown(27);
    launch();
    EXPECT_TRUE(w->Timer1->Enabled());
    EXPECT_FLOAT_EQ(w->Camera1->Position.Z, -9000 + 18 * 8); // not restarted
}

// The camera's run ends after 1000 s; a show plays for hours. At the end the
// camera and the photos go back together, so the tunnel goes on unchanged:
// the camera keeps moving, each photo keeps its place relative to it, and new
// photos keep coming 200 ahead, not piled on one spot.
TEST_F(SpiralTest, TheTunnelGoesOnPastTheEndOfTheCamerasRun)
{
    launch();
    programClock().advance(999'000);
    ASSERT_EQ(w->FDisplayImageArray.size(), TForm5::MaxPhotos);
    const float before = w->Camera1->Position.Z;
    EXPECT_NEAR(before, -9000 + 18 * 999, 0.5f);
    std::vector<float> ahead; // each photo's distance ahead of the camera
    for (const TImage3D *p : w->FDisplayImageArray)
        ahead.push_back(p->Position.Z - before);

    programClock().advance(1400); // the run ends at 1000 s
    const float after = w->Camera1->Position.Z;
    // 0.4 s past its end it is 7.2 units into its run again, and the photos
    // moved with it: each came 1.4 s (25.2 units) nearer. The tick at 1000 s
    // placed a photo 200 ahead and let the oldest go.
    EXPECT_NEAR(after, -9000 + 7.2f, 0.5f);
    for (std::size_t i = 0; i + 1 < ahead.size(); ++i)
        EXPECT_NEAR(w->FDisplayImageArray[i]->Position.Z - after, ahead[i + 1] - 25.2f, 0.5f) << i;
    EXPECT_NEAR(w->FDisplayImageArray.back()->Position.Z - after, 200 - 7.2f, 0.5f);

    // And the show goes on: 100 s later the camera has moved on by 1800 and
    // every photo is where the spiral puts it, one second (18 units) behind
    // the next.
    programClock().advance(100'000);
    EXPECT_NEAR(w->Camera1->Position.Z, -9000 + 7.2f + 18 * 100, 0.5f);
    ASSERT_EQ(w->FDisplayImageArray.size(), TForm5::MaxPhotos);
    for (std::size_t i = 1; i < w->FDisplayImageArray.size(); ++i)
        EXPECT_NEAR(w->FDisplayImageArray[i]->Position.Z - w->FDisplayImageArray[i - 1]->Position.Z, 18, 0.5f) << i;
    EXPECT_NEAR(w->FDisplayImageArray.back()->Position.Z - w->Camera1->Position.Z, 200 - 18 * 0.5, 10);
}

TEST_F(SpiralTest, SkippedPhotoMovesTheRowToThePhotoActuallyUsed)
{
    opts.photos[0] = writeBytes(dir, "bad.jpg", "broken");
    launch();
    programClock().advance(1000);
    ASSERT_EQ(w->FDisplayImageArray.size(), 1u);
    EXPECT_EQ(rowOf(w->FDisplayImageArray[0]), 2); // photo at position 1
    EXPECT_EQ(w->FImage3dIndex, 1);
}

// ---- the same show with photos decoded ahead ------------------------------------

#include "effects/framework/PrefetchPhotoSource.h"

namespace {

struct Shot {
    std::vector<QImage> bitmaps;
    std::vector<TPoint3D> places;
};

Shot runSpiral(PlainShowOptions &opts, PhotoSource *source, int seconds, const std::function<void(int)> &each = {})
{
    programClock().reset();
    RandomSeed(99);
    TForm5 w(&opts);
    w.SetPhotoSource(source);
    RunLauncher(w, opts.StartColor(), opts.EndColor());
    Shot shot;
    for (int s = 0; s < seconds; ++s) {
        programClock().advance(1000);
        if (each)
            each(s);
        if (!w.FDisplayImageArray.empty()) {
            shot.bitmaps.push_back(w.FDisplayImageArray.back()->Bitmap.image());
            shot.places.push_back(w.FDisplayImageArray.back()->Position);
        }
    }
    return shot;
}

} // namespace

TEST_F(SpiralTest, PrefetchGivesTheSamePhotosInTheSameOrder)
{
    opts.photos[3] = writeBytes(dir, "damaged.jpg", QByteArray(3000, '\x11'));
    const QStringList list = opts.photos;
    SyncPhotoSource sync;
    const Shot plain = runSpiral(opts, &sync, 25);

    opts.photos = list;
    opts.shuffles = 0;
    PrefetchPhotoSource::Limits limits;
    limits.threads = 2;
    PrefetchPhotoSource ahead(limits);
    const Shot fast = runSpiral(opts, &ahead, 25);

    ASSERT_EQ(plain.bitmaps.size(), fast.bitmaps.size());
    for (std::size_t i = 0; i < plain.bitmaps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(plain.bitmaps[i], fast.bitmaps[i]);
        EXPECT_EQ(plain.places[i], fast.places[i]);
    }
    EXPECT_GT(ahead.hits(), 10);
}

TEST_F(SpiralTest, ReshuffleMidRunMissesTheCacheButKeepsTheOrder)
{
    const QStringList list = opts.photos;
    auto reshuffleAt7 = [this](int s) {
        if (s == 7)
            opts.RandomImages();
    };
    SyncPhotoSource sync;
    const Shot plain = runSpiral(opts, &sync, 15, reshuffleAt7);
    opts.photos = list;
    PrefetchPhotoSource ahead;
    const Shot fast = runSpiral(opts, &ahead, 15, reshuffleAt7);
    ASSERT_EQ(plain.bitmaps.size(), fast.bitmaps.size());
    for (std::size_t i = 0; i < plain.bitmaps.size(); ++i)
        EXPECT_EQ(plain.bitmaps[i], fast.bitmaps[i]) << i;
}
