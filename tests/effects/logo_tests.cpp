// The logo text points (scan, shuffle, build) and the animated logo: columns,
// draws, the flight, the tiles, relaunches and an empty text.
#include "EffectTest.h"
#include "effects/framework/LogoTextPoints.h"
#include "effects/framework/PlainShowOptions.h"
#include "effects/logo/Unit2.h"
#include "platform/clock/ProgramClock.h"
#include "platform/scene/Keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <tuple>

using namespace orb;
using namespace orb::test;

namespace {

// A white 200 x 150 surface with the given pixels set (straight ARGB).
TBitmap surface(const std::vector<std::tuple<int, int, TAlphaColor>> &pixels)
{
    QImage img(200, 150, QImage::Format_ARGB32);
    img.fill(0xFFFFFFFF);
    for (const auto &[x, y, c] : pixels)
        img.setPixel(x, y, c);
    return TBitmap(img);
}

std::set<std::pair<float, float>> asSet(const std::vector<TPointF> &points)
{
    std::set<std::pair<float, float>> s;
    for (const TPointF &p : points)
        s.insert({p.X, p.Y});
    return s;
}

} // namespace

TEST(LogoTextPoints, OnlyExactOpaqueBlackInsideTheAreaCountsColumnByColumn)
{
    const TBitmap b = surface({
        {3, 5, 0xFF000000},
        {3, 2, 0xFF000000},
        {0, 119, 0xFF000000},
        {199, 0, 0xFF000000},
        {7, 7, 0xFE000000},    // not fully opaque
        {8, 8, 0xFF010101},    // not quite black
        {9, 9, 0x00000000},    // transparent
        {10, 120, 0xFF000000}, // below the area
        {11, 149, 0xFF000000},
    });
    const std::vector<TPointF> expected = {{0, 119}, {3, 2}, {3, 5}, {199, 0}};
    EXPECT_EQ(OpaqueBlackPoints(b), expected);

    // A surface smaller than the area is read as far as it goes.
    EXPECT_TRUE(OpaqueBlackPoints(TBitmap()).empty());
    QImage small(4, 4, QImage::Format_ARGB32);
    small.fill(0xFF000000);
    EXPECT_EQ(OpaqueBlackPoints(TBitmap(small)).size(), 16u);
}

TEST(LogoTextPoints, ShuffleSwapsEachPositionWithRandomOfNMinusOne)
{
    const std::vector<TPointF> abcd = {{1, 0}, {2, 0}, {3, 0}, {4, 0}};
    struct Row {
        std::size_t n;
        std::vector<int> draws;
        std::vector<float> expectedX;
    } rows[] = {
        {0, {}, {}},
        {1, {0}, {1}},       // one point stays
        {2, {0, 0}, {2, 1}}, // two are always swapped
        {4, {2, 0, 1, 2}, {2, 1, 4, 3}},
        {4, {0, 0, 0, 0}, {4, 1, 2, 3}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.n);
        std::vector<TPointF> points(abcd.begin(), abcd.begin() + std::ptrdiff_t(r.n));
        std::vector<int> asked;
        std::size_t next = 0;
        ShuffleLogoPoints(points, [&](int m) {
            asked.push_back(m);
            return r.draws.at(next++);
        });
        EXPECT_EQ(asked, std::vector<int>(r.n, std::max(0, int(r.n) - 1)));
        std::vector<float> xs;
        for (const TPointF &p : points)
            xs.push_back(p.X);
        EXPECT_EQ(xs, r.expectedX);
    }

    // With the program's generator, many points come back permuted, none lost
    // and none twice, and the last position is still reached.
    RandomSeed(3);
    std::vector<TPointF> many;
    for (int i = 0; i < 500; ++i)
        many.push_back({float(i % 200), float(i / 200)});
    const std::vector<TPointF> before = many;
    ShuffleLogoPoints(many, [](int m) { return Random(m); });
    EXPECT_NE(many, before);
    EXPECT_EQ(asSet(many), asSet(before));
    EXPECT_EQ(many.size(), before.size());
}

TEST(LogoTextPoints, TheDefaultTextGivesUniquePointsInsideTheAreaAndSpacesGiveNone)
{
    RandomSeed(5);
    const auto fresh = [] {
        TBitmap b = surface({});
        b.image().fill(0xFFFF0000); // red everywhere: rows below the area are never touched
        return b;
    };
    TBitmap b = fresh();
    const std::vector<TPointF> points = BuildLogoTextPoints(b, QStringLiteral("Big Logo\nText\n"));
    ASSERT_GT(points.size(), 100u);
    EXPECT_EQ(asSet(points).size(), points.size());
    for (const TPointF &p : points) {
        EXPECT_TRUE(p.X >= 0 && p.X < 200 && p.Y >= 0 && p.Y < 120) << p.X << "," << p.Y;
        EXPECT_EQ(p.X, std::floor(p.X));
        EXPECT_EQ(p.Y, std::floor(p.Y));
    }
    EXPECT_EQ(b.Pixel(100, 130), 0xFFFF0000u);
    EXPECT_EQ(b.Pixel(0, 0), 0xFFFFFFFFu);   // the area was filled white
    EXPECT_NE(OpaqueBlackPoints(b), points); // shuffled

    // The same text again: the same points, in another order.
    TBitmap again = fresh();
    const std::vector<TPointF> second = BuildLogoTextPoints(again, QStringLiteral("Big Logo\nText\n"));
    EXPECT_EQ(asSet(second), asSet(points));
    EXPECT_NE(second, points);

    for (const QString &text : {QString(), QStringLiteral("   \n  \n"), QStringLiteral("\n")}) {
        TBitmap blank = fresh();
        EXPECT_TRUE(BuildLogoTextPoints(blank, text).empty()) << text.toStdString();
    }
}

namespace {

class LogoTest : public EffectTest<TForm2> {
protected:
    void SetUp() override
    {
        setUpEffect(21, 10, [](int i) { return QSize(40 + 4 * i, 30); });
    }
    // Launches and puts hand-made points in place of the drawn ones.
    void launchWith(const std::vector<TPointF> &points)
    {
        launch();
        w->FText = points;
    }
    // Runs to the next tick; the clone it made is returned.
    TImage3D *nextTick()
    {
        const std::size_t before = w->FDisplayImageArray.size();
        const int made = w->FImage3dIndex;
        programClock().advance(w->FImage3dIndex == 2 && before == 0 ? 1000 : w->Timer1->Interval());
        EXPECT_EQ(w->FImage3dIndex, made + 1);
        return w->FDisplayImageArray.empty() ? nullptr : w->FDisplayImageArray.back();
    }
    // The entry animation is the first child; its Tag becomes the spin step.
    static TFloatAnimation *entryOf(TImage3D *c) { return EffectWindow::FirstFloatAnimation(c); }
    static TFloatAnimation *holderOf(TImage3D *c) { return dynamic_cast<TFloatAnimation *>(c->Children().at(1)); }
    // A queued clone made to fly straight away, evenly, for `seconds`.
    static void flyAtOnce(TImage3D *c, float seconds)
    {
        entryOf(c)->Delay = 0;
        entryOf(c)->Duration = seconds;
        entryOf(c)->Interpolation = TInterpolationType::Linear;
    }
};

const std::vector<TPointF> kPoints = {{10, 20}, {150, 100}, {100, 60}, {0, 0}, {199, 119}, {40, 80}, {60, 5}};

} // namespace

TEST_F(LogoTest, FirstCloneHiddenAtOneSecondRevealedOnTheNextTick)
{
    EXPECT_EQ(w->Caption, "Form2");
    launch();
    EXPECT_EQ(w->ImageText->Position, (TPoint3D{-100, 0, 0}));
    EXPECT_FALSE(w->FText.empty());
    programClock().advance(999);
    EXPECT_TRUE(w->FDisplayImageArray.empty());
    programClock().advance(1);
    ASSERT_EQ(w->FDisplayImageArray.size(), 1u);
    TImage3D *c = w->FDisplayImageArray[0];
    EXPECT_EQ(c->Name, "Image3d2");
    EXPECT_EQ(w->FImage3dIndex, 3);
    EXPECT_EQ(w->FCurrentIndex, 1);
    EXPECT_FALSE(c->Visible);
    EXPECT_EQ(c->Position, (TPoint3D{-6.2f, 0, -90}));
    EXPECT_EQ(c->Scale, (TPoint3D{0.5f, 0.5f, 1}));
    EXPECT_EQ(c->Bitmap.Width(), 40); // the photo as loaded
    const int interval = w->Timer1->Interval();
    EXPECT_GE(interval, 500);
    EXPECT_LT(interval, 800);
    programClock().advance(interval - 1);
    EXPECT_FALSE(c->Visible);
    EXPECT_FALSE(entryOf(c)->Enabled());
    programClock().advance(1);
    EXPECT_TRUE(c->Visible);
    EXPECT_TRUE(entryOf(c)->Enabled());
    EXPECT_FALSE(holderOf(c)->Running());
}

TEST_F(LogoTest, DrawsInTheirOrderAndTheHolderCarriesColumnAndTarget)
{
    launchWith(kPoints);
    RandomSeed(77);
    TImage3D *c = nextTick();
    ASSERT_NE(c, nullptr);

    RandomSeed(77);
    const int interval = Random(300) + 500;
    const int interpolation = Random(10);
    const float delay = float(Random(40)) / 10;
    const float duration = float(Random(40)) / 10;
    const int spin = Random(40) - 20;
    const int axes = Random(7);

    EXPECT_EQ(w->Timer1->Interval(), interval);
    TFloatAnimation *entry = entryOf(c);
    EXPECT_EQ(int(entry->Interpolation), interpolation);
    EXPECT_EQ(entry->Delay, delay);
    EXPECT_EQ(entry->Duration, duration);
    EXPECT_EQ(entry->Tag, spin);
    EXPECT_EQ(c->Tag, axes);
    EXPECT_EQ(entry->PropertyName(), "Position.Z");
    EXPECT_EQ(entry->StartValue, -90);
    EXPECT_EQ(entry->StopValue, 20);
    TFloatAnimation *holder = holderOf(c);
    EXPECT_EQ(holder->Delay, -6.2f);
    EXPECT_EQ(holder->StartValue, (10 - 100) * 2.5f);
    EXPECT_EQ(holder->StopValue, (20 - 60) * 2.5f);
}

TEST_F(LogoTest, ColumnsFollowTheTextIndexAndTheIndexWrapsWithoutReshuffle)
{
    launchWith(kPoints);
    const float columns[] = {-6.2f, -3.2f, -0.2f, 2.8f, 5.8f};
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE(k);
        TImage3D *c = nextTick();
        ASSERT_NE(c, nullptr);
        const int inx = k % int(kPoints.size());
        EXPECT_EQ(holderOf(c)->Delay, columns[inx % 5]);
        EXPECT_EQ(c->Position.X, columns[inx % 5]); // not revealed yet
        EXPECT_EQ(holderOf(c)->StartValue, (kPoints[std::size_t(inx)].X - 100) * 2.5f);
        EXPECT_EQ(w->FCurrentTextInx, (k + 1) % int(kPoints.size()));
    }
    EXPECT_EQ(w->FText, kPoints);
}

TEST_F(LogoTest, EachFrameMovesFromColumnToTargetAndSpinsByTheTagBits)
{
    launchWith(kPoints);
    TImage3D *c = nextTick();
    TFloatAnimation *entry = entryOf(c);
    TFloatAnimation *holder = holderOf(c);
    holder->Delay = -3.2f;
    holder->StartValue = 40;
    holder->StopValue = -20;
    entry->Tag = 10; // 2 degrees a frame
    struct Row {
        int axes;
        float z;
        float k;
        TPoint3D turned; // after two frames
    } rows[] = {
        {0, -35, 0.5f, {0, 0, 0}}, {1, -35, 0.5f, {4, 0, 0}}, {2, -2, 0.8f, {0, 4, 0}},
        {4, 20, 1, {0, 0, 4}},     {3, -35, 0.5f, {4, 4, 0}}, {5, -35, 0.5f, {4, 0, 4}},
        {6, -35, 0.5f, {0, 4, 4}}, {0, -90, 1, {0, 0, 0}}, // k of exactly 0 is taken as 1
        {0, 75, 1.5f, {0, 0, 0}},                          // overshoot past the end
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.axes);
        SCOPED_TRACE(r.z);
        c->RotationAngle.set(0, 0, 0);
        c->Tag = r.axes;
        c->Position.Z = r.z;
        w->FloatAnimation1Process(entry);
        w->FloatAnimation1Process(entry);
        EXPECT_NEAR(c->Position.X, 40 * r.k + -3.2f * (1 - r.k), 1e-4);
        EXPECT_NEAR(c->Position.Y, -20 * r.k, 1e-4);
        EXPECT_EQ(c->RotationAngle.angles(), r.turned);
    }
    entry->Tag = -20; // -4 degrees a frame
    c->RotationAngle.set(0, 0, 0);
    c->Tag = 1;
    w->FloatAnimation1Process(entry);
    EXPECT_EQ(c->RotationAngle.X(), 356);
}

TEST_F(LogoTest, AFlightEndsAsAnUprightFiftyPixelTileAtItsPoint)
{
    launchWith(kPoints);
    TImage3D *first = nextTick();
    flyAtOnce(first, 1);
    first->Tag = 7; // spins about every axis on the way
    entryOf(first)->Tag = 10;
    TImage3D *second = nextTick(); // reveals the first
    // A flight of no duration lands the moment it is revealed, whatever its delay.
    entryOf(second)->Duration = 0;
    entryOf(second)->Delay = 3.5f;
    EXPECT_TRUE(entryOf(first)->Running());
    programClock().advanceFrames(30);
    EXPECT_NE(first->RotationAngle.angles(), (TPoint3D{}));
    EXPECT_GT(first->Position.Z, -90);
    EXPECT_LT(first->Position.Z, 20);
    programClock().advanceFrames(31);
    EXPECT_FALSE(entryOf(first)->Running());
    EXPECT_EQ(first->Position, (TPoint3D{(10 - 100) * 2.5f, (20 - 60) * 2.5f, 20}));
    EXPECT_EQ(first->RotationAngle.angles(), (TPoint3D{}));
    EXPECT_EQ(first->Bitmap.Width(), 50);
    EXPECT_EQ(first->Bitmap.Height(), 50);
    EXPECT_TRUE(first->Visible);

    programClock().advance(800); // the second has been revealed
    EXPECT_EQ(second->Position, (TPoint3D{(150 - 100) * 2.5f, (100 - 60) * 2.5f, 20}));
    EXPECT_EQ(second->Bitmap.Width(), 50);
    EXPECT_EQ(w->TileCount(), 2u);
}

TEST_F(LogoTest, ThePhotoAfterTheLastPointReplacesTheFirstTile)
{
    const std::vector<TPointF> three = {{10, 20}, {150, 100}, {100, 60}};
    launchWith(three);
    std::vector<TImage3D *> made;
    for (int k = 0; k < 4; ++k) {
        made.push_back(nextTick());
        flyAtOnce(made.back(), 1);
    }
    ObjectGuard firstAlive(made[0]);
    nextTick();               // reveals the fourth
    w->FormKeyDown(vkEscape); // nothing more is revealed
    programClock().advance(1100);
    EXPECT_FALSE(firstAlive.alive());
    EXPECT_EQ(std::count(w->FDisplayImageArray.begin(), w->FDisplayImageArray.end(), made[0]), 0);
    EXPECT_EQ(made[3]->Position, (TPoint3D{(10 - 100) * 2.5f, (20 - 60) * 2.5f, 20}));
    EXPECT_EQ(w->TileCount(), 3u);
    for (int k = 1; k < 4; ++k)
        EXPECT_EQ(std::count(w->FDisplayImageArray.begin(), w->FDisplayImageArray.end(), made[std::size_t(k)]), 1);
}

TEST_F(LogoTest, RelaunchRestartsNamesKeepsOldTilesAndTogglesTheTimer)
{
    launch();
    programClock().advance(1000 + 6 * 800 + 8000); // several clones made, the early ones landed
    std::vector<ObjectGuard> landed;
    for (TImage3D *c : w->FDisplayImageArray)
        if (c->Position.Z == 20)
            landed.emplace_back(c);
    ASSERT_GE(landed.size(), 3u);
    TImage3D *queued = w->FQueueImageArray.at(0);
    const int cursor = w->FCurrentIndex;

    // The button while the window runs: points rebuilt, timer off.
    launch();
    EXPECT_FALSE(w->Timer1->Enabled());
    EXPECT_EQ(w->FImage3dIndex, 2);
    EXPECT_EQ(w->FCurrentTextInx, 0);

    w->FormKeyDown(vkEscape);
    opts.logoText = QStringLiteral("O\n");
    launch();
    EXPECT_TRUE(w->Timer1->Enabled());
    programClock().advance(w->Timer1->Interval());
    EXPECT_TRUE(queued->Visible); // the clone queued before the close goes first
    EXPECT_EQ(w->FDisplayImageArray.back()->Name, "Image3d2");
    EXPECT_EQ(w->FCurrentIndex, (cursor + 1) % 10);
    for (const ObjectGuard &g : landed)
        EXPECT_TRUE(g.alive());
}

TEST_F(LogoTest, AnEmptyTextMakesNoCloneAndTakesNoPhoto)
{
    for (const QString &text : {QString(), QStringLiteral("   \n \n")}) {
        SCOPED_TRACE(text.toStdString());
        SetUp();
        opts.logoText = text;
        const int before = w->Viewport3D1->ChildrenCount();
        launch();
        EXPECT_TRUE(w->FText.empty());
        programClock().advance(60 * 1000);
        EXPECT_TRUE(w->Timer1->Enabled());
        EXPECT_TRUE(w->FDisplayImageArray.empty());
        EXPECT_TRUE(w->FQueueImageArray.empty());
        EXPECT_EQ(w->Viewport3D1->ChildrenCount(), before);
        EXPECT_EQ(w->FCurrentIndex, 0);
        EXPECT_EQ(w->FImage3dIndex, 2);
    }
}

TEST_F(LogoTest, TheSceneStaysAsLargeAsTheTextPlusTheFlights)
{
    launchWith(kPoints);
    std::size_t most = 0;
    for (int minute = 0; minute < 10; ++minute) {
        programClock().advance(60 * 1000);
        most = std::max(most, w->FDisplayImageArray.size());
    }
    // Delay and flight last at most 7.8 s and reveals come at least 0.5 s
    // apart: at most 16 flights and one queued clone besides the tiles.
    EXPECT_LE(most, kPoints.size() + 17);
    EXPECT_EQ(w->TileCount(), kPoints.size());
    EXPECT_GT(w->FImage3dIndex, 700); // photos kept coming
}
