// Wall dropping photos: the wall by the photos' proportions, the drops and their
// timing, when the next wall comes (and when not), photos that do not load,
// and the next wall decoded ahead while the current one drops.
#include "EffectTest.h"
#include "effects/framework/Launcher.h"
#include "effects/framework/PlainShowOptions.h"
#include "effects/framework/PrefetchPhotoSource.h"
#include "effects/wall/Unit9.h"
#include "platform/clock/ProgramClock.h"

#include <QSet>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>

using namespace orb;
using namespace orb::test;

namespace {

// A test calls photos(), then make(), then launch(), because the window is made from the options
// as they then stand. SetUp therefore only starts the clock.
class WallTest : public EffectTest<TForm9> {
protected:
    // The photos come per test, before the window is made.
    void SetUp() override { startClock(9); }
    void TearDown() override { programClock().reset(); }
    void photos(int n, int width, int height)
    {
        addPhotos(n, [=](int) { return QSize(width, height); });
    }
    // Counts the image planes directly below the viewport. Two of them are there without any
    // photo, so a wall of 42 photos gives 44.
    int planes() const
    {
        int n = 0;
        for (TFmxObject *c : w->Viewport3D1->Children())
            n += dynamic_cast<TImage3D *>(c) != nullptr;
        return n;
    }
    TFloatAnimation *drop(TImage3D *p) const { return TForm9::FirstFloatAnimation(p, TForm9::DropTag); }
};

// One shape of photo and the wall it must give. The fitted height is 300 * h / w, rounded: 32 x 18
// gives 168.75 and so 169.
struct Proportion {
    const char *name;
    int w, h;         // of the photo files
    int fittedHeight; // fitted to 300 wide
    // Tops start at -14 and must lie above 10, each a plane height plus 0.3 below the one before.
    // For 40 x 30 the step is 235 / 310 * 5 + 0.3, about 4.09: the sixth top is near 6.45, and a
    // seventh would be near 10.54.
    int perColumn;
};

// GoogleTest finds this through the namespace of the type and prints the name instead of the raw
// bytes of the struct.
void PrintTo(const Proportion &p, std::ostream *os)
{
    *os << p.name;
}

class WallByProportion : public WallTest, public ::testing::WithParamInterface<Proportion> {};

const Proportion proportions[] = {
    {"Landscape4to3", 40, 30, 225, 6},
    {"Portrait3to4", 30, 40, 400, 4},
    {"Landscape3to2", 30, 20, 200, 7},
    {"Wide16to9", 32, 18, 169, 8},
};

// The result becomes part of the test's name, so the names in the table must be unique and made of
// letters, digits or underscores.
std::string nameOf(const ::testing::TestParamInfo<Proportion> &i)
{
    return i.param.name;
}

} // namespace

TEST_P(WallByProportion, SevenColumnsFilledDownToTheFloorLine)
{
    const Proportion &p = GetParam();
    photos(70, p.w, p.h);
    make();
    launch();
    const int total = 7 * p.perColumn;
    ASSERT_EQ(int(w->FDisplayImageArray.size()), total);
    EXPECT_EQ(w->FTotalPlaced, total);
    EXPECT_EQ(w->FCurrentIndex, total) << "one photo of the list per photo placed";
    EXPECT_EQ(planes(), total + 2);
    EXPECT_FALSE(w->ImageBase->Visible);
    EXPECT_FALSE(w->ImageText->Visible);
    EXPECT_TRUE(w->Timer1->Enabled());

    // The card is 10 pixels larger than the fitted photo both ways, 310 wide, and its plane is 5
    // wide. The height keeps that ratio.
    const float planeHeight = float((p.fittedHeight + 10) / 310.0 * 5);
    std::map<int, float> bottom; // per column: where the next photo's top goes
    float lastZ = 0;
    for (int k = 0; k < total; ++k) {
        SCOPED_TRACE(k);
        TImage3D *photo = w->FDisplayImageArray[std::size_t(k)];
        // Pass after pass, left to right: the first pass places seven.
        const int j = k % 7, pass = k / 7;
        // Columns stand 5.3 apart with planes 5 wide, so 0.3 stays free between them. The centres
        // run from -16 to 15.8.
        EXPECT_EQ(photo->Position.X, float(j * 5.3 - 16));
        EXPECT_EQ(photo->Bitmap.Width(), 310);
        EXPECT_EQ(photo->Bitmap.Height(), p.fittedHeight + 10);
        EXPECT_EQ(photo->Width, 5);
        EXPECT_FLOAT_EQ(photo->Height, planeHeight);
        EXPECT_EQ(photo->Scale, (TPoint3D{1, 1, 1}));
        EXPECT_TRUE(photo->Visible);
        // Y grows downwards, so the top edge is the centre minus half the height.
        const float top = photo->Position.Y - photo->Height / 2;
        EXPECT_NEAR(top, bottom.count(j) ? bottom[j] + 0.3f : -14, 1e-4) << "pass " << pass;
        EXPECT_LT(top, 10);
        bottom[j] = top + photo->Height;
        // Each slot is a thousandth deeper; the empty eighth slot counts too.
        if (k == 0) {
            EXPECT_EQ(photo->Position.Z, -870);
        } else {
            // Floats near 870 lie about 0.00006 apart. The tolerance allows for that rounding and
            // still tells a step of 0.001 from one of 0.002.
            EXPECT_NEAR(photo->Position.Z - lastZ, j == 0 ? 0.002 : 0.001, 1e-4);
        }
        lastZ = photo->Position.Z;
        // Its drop: the card's own curve (never Bounce), a delay in quarter seconds.
        TFloatAnimation *d = drop(photo);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->Running());
        EXPECT_NE(d->Interpolation, TInterpolationType::Bounce);
        EXPECT_EQ(d->AnimationType, TAnimationType::In);
        // Quarters are exact in binary, so an exact comparison holds.
        EXPECT_EQ(d->Delay * 4, std::round(d->Delay * 4));
        EXPECT_GE(d->Delay, 0);
        EXPECT_LE(d->Delay, 4.75f);
        EXPECT_TRUE(bool(d->OnFinish));
    }
    ASSERT_EQ(bottom.size(), 7u);
    for (const auto &[j, b] : bottom)
        EXPECT_GE(b + 0.3f, 10) << "column " << j << " is full";
}

INSTANTIATE_TEST_SUITE_P(Wall, WallByProportion, ::testing::ValuesIn(proportions), nameOf);

// Single milliseconds show the exact moment a drop ends. The longest takes 4.75 + 2 s, so its end
// at 6750 ms and the tick at 7000 both fall inside the limit of 9000.
TEST_F(WallTest, EachDropEndsTwoSecondsAfterItsDelayAndTheNextWallComesWithTheFollowingTick)
{
    photos(100, 40, 30);
    make();
    launch();
    // A copy is needed because the window refills its own array when it rebuilds.
    const std::vector<TImage3D *> wall = w->FDisplayImageArray;
    std::vector<ObjectGuard> alive(wall.begin(), wall.end());
    std::vector<int> due, ended(wall.size(), -1);
    std::map<int, int> curves;
    for (TImage3D *p : wall) {
        due.push_back(int(std::lround((drop(p)->Delay + 2) * 1000)));
        ++curves[int(drop(p)->Interpolation)];
    }
    EXPECT_GT(curves.size(), 5u) << "curves drawn at random";

    int rebuiltAt = -1;
    for (int ms = 1; ms <= 9000 && rebuiltAt < 0; ++ms) {
        programClock().advance(1);
        // This comes before the photos are looked at: after a rebuild the pointers in wall lead to
        // destroyed objects.
        if (!alive.front().alive()) {
            rebuiltAt = ms;
            break;
        }
        int running = 0;
        for (std::size_t k = 0; k < wall.size(); ++k) {
            if (drop(wall[k])->Running()) {
                ++running;
            } else if (ended[k] < 0) {
                ended[k] = ms;
                EXPECT_EQ(wall[k]->Position.Y, 20) << k;
                EXPECT_FALSE(drop(wall[k])->Enabled()) << k;
            }
        }
        // FTotalPlaced falls by one with each drop that ends. A drop still waiting out its delay
        // is Running too and stays in the count.
        ASSERT_EQ(w->FTotalPlaced, running) << ms;
    }
    ASSERT_GT(rebuiltAt, 0);
    // The last drop to end decides the rebuild, rounded up to a full second: 6750 gives 7000, but
    // 6000 stays 6000, as the tick at that moment already sees the drop ended.
    int last = 0;
    for (std::size_t k = 0; k < wall.size(); ++k) {
        if (ended[k] < 0)
            ended[k] = rebuiltAt; // ended on the frame just before the rebuilding tick
        EXPECT_EQ(ended[k], due[k]) << k;
        last = std::max(last, ended[k]);
    }
    // The old wall lives until the first tick that finds every drop ended.
    EXPECT_EQ(rebuiltAt, (last + 999) / 1000 * 1000);
    for (const ObjectGuard &g : alive)
        EXPECT_FALSE(g.alive());
    EXPECT_EQ(w->FDisplayImageArray.size(), 42u);
    EXPECT_EQ(w->FTotalPlaced, 42);
    EXPECT_EQ(w->FCurrentIndex, 84) << "the next photos of the list";
    EXPECT_TRUE(w->Timer1->Enabled());
    EXPECT_EQ(planes(), 42 + 2);
}

TEST_F(WallTest, ClosedWhileDroppingNoNewWallUntilTheNextLaunch)
{
    photos(100, 40, 30);
    make();
    launch();
    ObjectGuard first(w->FDisplayImageArray.front());
    programClock().advance(1500);
    // A drop takes two seconds even without a delay, so at 1.5 s the window closes with the whole
    // wall still counted.
    w->FormKeyDown(27);
    programClock().advance(60 * 1000);
    EXPECT_TRUE(first.alive()) << "no wall is built while hidden";
    EXPECT_EQ(w->FTotalPlaced, 0) << "the drops went on and ended";
    EXPECT_EQ(w->FDisplayImageArray.front()->Position.Y, 20);
    EXPECT_FALSE(w->Timer1->Enabled());

    launch();
    EXPECT_FALSE(first.alive()) << "the launch builds a new wall at once";
    EXPECT_EQ(w->FTotalPlaced, 42);
}

TEST_F(WallTest, ALaunchInMidDropCountsOnlyTheNewWall)
{
    photos(100, 40, 30);
    make();
    launch();
    programClock().advance(2500); // some drops ended, some running, some waiting
    EXPECT_GT(w->FTotalPlaced, 0);
    EXPECT_LT(w->FTotalPlaced, 42);
    launch();
    EXPECT_EQ(w->FTotalPlaced, 42) << "the old drops end with their photos, uncounted";
    EXPECT_EQ(planes(), 42 + 2);
    // 6750 ms cover the longest delay and the drop after it, so each drop of the new wall has
    // ended by then. Old drops counted as well would push the number away from zero.
    programClock().advance(6750);
    EXPECT_EQ(w->FTotalPlaced, 0);
}

TEST_F(WallTest, PhotosThatDoNotLoadLeaveNoEmptyPlanesAndTheNextTickTriesAgain)
{
    photos(60, 40, 30);
    // The list keeps its length, but one entry cannot be decoded, so 43 entries are used up for 42
    // photos.
    opts.photos[3] = writeBytes(dir, "damaged.jpg", "not a photo");
    const QStringList good = opts.photos;
    // A damaged file is skipped; the wall takes the next photo.
    make();
    launch();
    EXPECT_EQ(w->FDisplayImageArray.size(), 42u);
    EXPECT_EQ(w->FCurrentIndex, 43);

    // A list where nothing loads: the build ends at once, nothing counted.
    struct Counting : SyncPhotoSource {
        // Failed loads count as well, which shows how often the list was walked.
        int loads = 0;
        PhotoLoadResult Load(const QString &path, const PhotoPresentation &p) override
        {
            ++loads;
            return SyncPhotoSource::Load(path, p);
        }
    } counting;
    w->SetPhotoSource(&counting);
    opts.photos = QStringList{writeBytes(dir, "a.jpg", "x"), writeBytes(dir, "b.jpg", "y")};
    w->FCurrentIndex = 0;
    launch();
    EXPECT_TRUE(w->FDisplayImageArray.empty());
    EXPECT_EQ(w->FTotalPlaced, 0);
    EXPECT_EQ(planes(), 2) << "no empty planes";
    EXPECT_EQ(counting.loads, 2) << "one pass over the list, then the build ends";
    EXPECT_TRUE(w->Timer1->Enabled());
    // With nothing placed there is no drop to wait for, so the first tick may build again.
    programClock().advance(1000);
    EXPECT_EQ(counting.loads, 4) << "the next tick tries again";

    opts.photos = good;
    programClock().advance(1000);
    EXPECT_EQ(w->FDisplayImageArray.size(), 42u);
    // The window belongs to the fixture and outlives this local source, so it has to let go of it
    // here.
    w->SetPhotoSource(nullptr);
}

// ---- the next wall decoded ahead ------------------------------------------------

class WallAhead : public WallTest, public ::testing::WithParamInterface<Proportion> {};

TEST_P(WallAhead, ARebuildWaitsForNoDecodeOnceTheLookAheadHadTime)
{
    const Proportion &p = GetParam();
    const int total = 7 * p.perColumn;
    // Two walls of different files and ten to spare, so the second wall does not come round to
    // photos of the first.
    photos(2 * total + 10, p.w, p.h);
    make();
    // Decodes that start only once the drops are under way come too late for
    // a rebuild that is not to wait.
    std::mutex m;
    // Shared with the worker thread and guarded by m, like late. They are declared before the
    // source so that they outlive it.
    bool dropping = false;
    QSet<QString> late;
    PrefetchPhotoSource::Limits limits;
    limits.threads = 1;
    PrefetchPhotoSource ahead(limits, [&](const QString &path, PhotoFit fit, const LoadControl &) {
        {
            // The lock ends before the decode; held longer, it would make the test thread wait for
            // LoadPhoto.
            std::lock_guard lock(m);
            if (dropping)
                late << path;
        }
        return LoadPhoto(path, fit);
    });
    w->SetPhotoSource(&ahead);
    launch();
    ASSERT_EQ(int(w->FDisplayImageArray.size()), total);
    ObjectGuard first(w->FDisplayImageArray.front());

    ahead.waitForIdle(); // the drops give the workers seconds
    {
        std::lock_guard lock(m);
        dropping = true;
    }
    // The first wall may have missed and held the clock. Its figures are the base, to which the
    // rebuild must add nothing.
    const int misses = ahead.misses();
    const double held = programClock().holdsTotalMs();
    programClock().advance(8000);
    ASSERT_FALSE(first.alive()) << "rebuilt";
    ASSERT_EQ(int(w->FDisplayImageArray.size()), total);
    // This must come before the lock: a worker that needs m to note its path could not finish
    // while the test held it.
    ahead.waitForIdle();
    std::lock_guard lock(m);
    // With 42 photos to a wall these are numbers 42 to 83. Later numbers may well be decoded late,
    // as they belong to the wall after.
    for (int i = total; i < 2 * total; ++i)
        EXPECT_FALSE(late.contains(opts.PhotoAt(i))) << "photo " << i << " of the next wall was not decoded ahead";
    EXPECT_EQ(ahead.misses(), misses);
    EXPECT_EQ(programClock().holdsTotalMs(), held) << "the rebuild held the clock for nothing";
    w->SetPhotoSource(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Wall, WallAhead, ::testing::ValuesIn(proportions), nameOf);
