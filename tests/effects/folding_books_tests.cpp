// Folders of leaves (folding photos and flying books): the tick and its
// draws, the leaves of a folder, the chain of turns, the sweep, folders made
// with too few photos, and an hour of program time.
#include "EffectTest.h"
#include "effects/Effects.h"
#include "effects/books/Unit12.h"
#include "effects/folding/Unit11.h"
#include "effects/framework/Launcher.h"
#include "effects/framework/PhotoSource.h"
#include "effects/framework/PlainShowOptions.h"
#include "platform/clock/ProgramClock.h"
#include "platform/scene/Keys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

using namespace orb;
using namespace orb::test;

namespace {

// The draws of one tick of a folder window, in their order.
struct FolderDraws {
    // The fields stand in the order in which the tick draws them; replayTick() fills them in that
    // order.
    int interval, x;
    float y;
    int curves[FolderWindow::LeavesPerFolder];
};

// Makes the tick's draws again from the same seed. They share one generator, so an extra, missing
// or swapped draw changes the values after it: first the interval (3000 to 3299), then X (-4 to
// 3), Y (-2.5 to 1.5) and a curve for each of the five leaves.
FolderDraws replayTick(std::uint64_t seed)
{
    RandomSeed(seed);
    FolderDraws d{};
    d.interval = 3000 + Random(300);
    d.x = Random(8) - 4;
    d.y = float(Random(5)) - 2.5f;
    for (int &c : d.curves)
        c = Random(10);
    return d;
}

// Tries seeds 1 to 9999 and returns the first whose tick gives leaf 1 this curve, or 0 if none
// does. The search reseeds the shared generator, so the caller must seed it again with the result.
std::uint64_t seedWhereFirstCurveIs(int curve)
{
    for (std::uint64_t s = 1; s < 10000; ++s)
        if (replayTick(s).curves[0] == curve)
            return s;
    return 0;
}

// The tests only compare counts taken from the same root, so it makes no difference whether the
// root itself is counted.
int countObjects(TFmxObject *root)
{
    int n = 0;
    ForEachInTree(root, [&](TFmxObject *) { ++n; });
    return n;
}

// Looks at the leaf's direct children only; null if none of them is an image.
TImage3D *photoImageOf(TDummy *leaf)
{
    for (TFmxObject *c : leaf->Children())
        if (auto *i = dynamic_cast<TImage3D *>(c))
            return i;
    return nullptr;
}

// Gives real photos while it has loads left, then fails every load.
class RunningDrySource : public PhotoSource {
public:
    explicit RunningDrySource(int good) : m_good(good) {}
    PhotoLoadResult Load(const QString &path, const PhotoPresentation &p) override
    {
        // The count goes on below zero after the last good load, so later loads keep failing.
        if (m_good-- > 0)
            return LoadPhoto(path, p.fit);
        return {QImage(), QStringLiteral("unreadable")};
    }

private:
    int m_good;
};

// Folding photos (11) and flying books (12).
class FolderTest : public EffectTest<FolderWindow, ::testing::TestWithParam<int>> {
protected:
    void SetUp() override
    {
        startClock(7);
        // Odd indices are landscape and even ones portrait, so a folder of five leaves mixes both
        // shapes.
        addPhotos(12, [](int i) { return i % 2 ? QSize(40, 30) : QSize(30, 40); });
        make(GetParam());
        ASSERT_TRUE(w);
    }
    // The depth a leaf's per-frame formula gives for its angle now.
    float formulaDepth(TDummy *leaf) const
    {
        // Folding: 360 degrees gives the leaf's own base depth, 180 gives 0.2 more and 0 gives 0.4
        // more.
        if (GetParam() == 11)
            return leaf->TagFloat + 0.4f * (360 - leaf->RotationAngle.X()) / 360;
        // Books: TagFloat is the leaf's number. Leaf 1 goes from -93 at 360 degrees to -92.6 at
        // 180, while leaf 5 has the factor 0 and stays at -93.
        return (5 - leaf->TagFloat) * 0.1f * (360 - leaf->RotationAngle.Y()) / 180 - 93;
    }
    // The per-frame handler every leaf gets, wrapped to watch each frame.
    void watchFrames(std::function<void(TDummy *leaf)> watch)
    {
        // The old handler is copied before it is replaced and runs first, so the watcher sees the
        // depth already set for this frame. Tests install this before launch(), ahead of the first
        // leaf.
        const TNotifyEvent depth = w->FloatAnimation6->OnProcess;
        w->FloatAnimation6->OnProcess = [depth, watch](TComponent *s) {
            depth(s);
            watch(static_cast<TDummy *>(static_cast<TFloatAnimation *>(s)->Parent()));
        };
    }
};

} // namespace

TEST_P(FolderTest, TicksAfter200MsThenEvery3000To3299MsAlsoAfterShowingAgain)
{
    std::vector<double> ticks;
    const auto tick = w->Timer1->OnTimer;
    // Notes the time before running the real tick, which draws a new interval.
    w->Timer1->OnTimer = [&](TComponent *s) { ticks.push_back(programClock().nowMs()), tick(s); };
    launch();
    programClock().advance(199);
    EXPECT_TRUE(ticks.empty());
    EXPECT_TRUE(w->ImageText->Visible);
    programClock().advance(1);
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_EQ(w->FFolderArray.size(), 1u);
    EXPECT_FALSE(w->ImageText->Visible);
    EXPECT_FALSE(w->ImageBase->Visible);
    // Read after the tick, because the tick itself sets the wait until the next one. Advancing by
    // exactly this much must give one more tick.
    int interval = w->Timer1->Interval();
    for (int i = 0; i < 15; ++i) {
        programClock().advance(interval);
        ASSERT_EQ(ticks.size(), std::size_t(i + 2));
        EXPECT_DOUBLE_EQ(ticks.back() - ticks[ticks.size() - 2], interval);
        EXPECT_GE(interval, 3000);
        EXPECT_LE(interval, 3299);
        interval = w->Timer1->Interval();
    }
    // The first tick and the 15 of the loop, with one folder made by each.
    EXPECT_EQ(w->FFolderCount, 16);

    w->FormKeyDown(vkEscape);
    // Longer than six of the longest intervals (6 x 3299 = 19794 ms), so a timer still running
    // would show up here.
    programClock().advance(20000);
    EXPECT_EQ(ticks.size(), 16u);
    const double shown = programClock().nowMs();
    launch();
    // After showing again the first tick waits the whole interval drawn by the last tick, not the
    // 200 ms of the first showing.
    programClock().advance(interval - 1);
    EXPECT_EQ(ticks.size(), 16u);
    programClock().advance(1);
    ASSERT_EQ(ticks.size(), 17u);
    EXPECT_DOUBLE_EQ(ticks.back() - shown, interval);
    EXPECT_EQ(w->FFolderCount, 17); // numbers go on across showings
}

TEST_P(FolderTest, FolderLeavesShareXAndYStandOneBehindTheOtherAndAreChained)
{
    const std::uint64_t seed = 21;
    const FolderDraws d = replayTick(seed);
    // replayTick() has used up draws, so the generator is set back to the seed. Nothing may draw
    // between here and the tick, or d no longer matches.
    RandomSeed(seed);
    launch();
    programClock().advance(200);
    ASSERT_EQ(w->FFolderArray.count(0), 1u);
    const std::vector<TDummy *> &leaves = w->FFolderArray.at(0);
    ASSERT_EQ(leaves.size(), 5u);
    EXPECT_EQ(w->Timer1->Interval(), d.interval);
    EXPECT_EQ(w->FImage3dIndex, 5);
    for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE(k);
        TDummy *leaf = leaves[std::size_t(k - 1)];
        // Leaves stand 0.05 apart: leaf 1 at -93, leaf 5 at -92.8.
        const float base = -93 + 0.05f * float(k - 1);
        EXPECT_EQ(leaf->Parent(), w->Viewport3D1);
        EXPECT_EQ(leaf->Position.X, float(d.x));
        EXPECT_EQ(leaf->Position.Y, d.y);
        if (k > 1) { // leaf 1 has had the first frame of its turn
            EXPECT_NEAR(leaf->Position.Z, base, 1e-4);
        }
        // TagFloat feeds the per-frame depth formula, and its meaning differs: the base depth for
        // folding photos, the leaf's number for books.
        EXPECT_NEAR(leaf->TagFloat, GetParam() == 11 ? base : float(k), 1e-4);
        EXPECT_EQ(leaf->Tag, 0);
        // "99" marks the end of the chain: the leaf whose finished turn finishes the folder. The
        // others link to the next leaf through TagObject.
        EXPECT_EQ(leaf->TagString, k == 5 ? "99" : "");
        EXPECT_EQ(leaf->TagObject.get(), k < 5 ? leaves[std::size_t(k)] : nullptr);
        TImage3D *image = photoImageOf(leaf);
        ASSERT_TRUE(image);
        EXPECT_TRUE(image->Visible);
        EXPECT_EQ(image->Name, QStringLiteral("Image3d%1").arg(k - 1));
        if (GetParam() == 12) {
            EXPECT_EQ(image->Bitmap.image().size(), QSize(800, 800));
        }
        TFloatAnimation *turn = EffectWindow::FirstFloatAnimation(leaf, FolderWindow::TurnTag);
        ASSERT_TRUE(turn);
        EXPECT_EQ(turn->Interpolation, TInterpolationType(d.curves[k - 1]));
        EXPECT_EQ(turn->AnimationType, TAnimationType::In);
        // Only leaf 1 turns at first; the end of a turn starts the next leaf's.
        EXPECT_EQ(turn->Running(), k == 1);
    }
    EXPECT_EQ(w->FCurrentIndex, 5);

    // Over many folders: X never 4, Y never 2.5.
    for (int i = 0; i < 40; ++i)
        programClock().advance(w->Timer1->Interval());
    // Checks the folders still standing after the last tick; the older ones have been swept by
    // then.
    for (const auto &[n, folder] : w->FFolderArray)
        for (TDummy *leaf : folder) {
            EXPECT_EQ(leaf->Position.X, folder.front()->Position.X);
            EXPECT_EQ(leaf->Position.Y, folder.front()->Position.Y);
            EXPECT_GE(leaf->Position.X, -4);
            EXPECT_LE(leaf->Position.X, 3);
            // The largest draw is 4, and 4 - 2.5 = 1.5. In the same way X ends at 7 - 4 = 3.
            EXPECT_LE(leaf->Position.Y, 1.5f);
            // A leaf's Tag is its folder's number, the key in FFolderArray.
            EXPECT_EQ(leaf->Tag, n);
        }
}

TEST_P(FolderTest, LeafKTurnsInFrames54KMinus1To54KAndTheLastStartsNothing)
{
    std::map<TDummy *, std::pair<std::int64_t, std::int64_t>> frames; // first, last
    watchFrames([&](TDummy *leaf) {
        // try_emplace keeps the first frame of a leaf already seen; the line below moves its last
        // frame on.
        auto [it, fresh] = frames.try_emplace(leaf, programClock().frameCount(), 0);
        it->second.second = programClock().frameCount();
        EXPECT_NEAR(leaf->Position.Z, formulaDepth(leaf), 1e-5);
    });
    launch();
    programClock().advance(200);
    const std::int64_t made = programClock().frameCount();
    const std::vector<TDummy *> leaves = w->FFolderArray.at(0);
    // Five turns of 900 ms, one after the other, take 4500 ms. One millisecond earlier the folder
    // must not count as finished.
    programClock().advance(4500 - 1);
    EXPECT_TRUE(w->FDisposeArray.empty());
    programClock().advance(2);
    for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE(k);
        TDummy *leaf = leaves[std::size_t(k - 1)];
        // A leaf starts on the very frame on which the one before it ends: leaf 2 runs from frame
        // 54 to frame 108 after the tick.
        EXPECT_EQ(frames[leaf].first - made, 54 * (k - 1));
        EXPECT_EQ(frames[leaf].second - made, 54 * k);
        EXPECT_FALSE(EffectWindow::FirstFloatAnimation(leaf, FolderWindow::TurnTag)->Running());
        if (GetParam() == 11) {
            EXPECT_EQ(leaf->RotationAngle.X(), 0);
            EXPECT_NEAR(leaf->Position.Z, leaf->TagFloat + 0.4f, 1e-5);
        } else {
            EXPECT_EQ(leaf->RotationAngle.Y(), 180);
            // The order is turned round: leaf 1 ends in front at -92.6 and leaf 5 stays at -93.
            EXPECT_NEAR(leaf->Position.Z, -93 + 0.1f * float(5 - k), 1e-5);
        }
    }
    // The last leaf's end only marks the folder finished.
    EXPECT_EQ(w->FDisposeArray, std::vector<int>{0});
    // The first leaf carries the folder's countdown: "2" when finished, "1" after one sweep,
    // destroyed by the next.
    EXPECT_EQ(leaves.front()->TagString, "2");
}

TEST_P(FolderTest, FinishedFolderSurvivesOneSweepAndIsDestroyedByTheSecond)
{
    launch();
    programClock().advance(200); // folder 0
    const std::vector<TDummy *> leaves = w->FFolderArray.at(0);
    // The sweep destroys the leaves, so after it the raw pointers must not be followed; the guards
    // can still tell whether the objects live.
    std::vector<ObjectGuard> alive;
    for (TDummy *leaf : leaves) {
        alive.emplace_back(leaf);
        alive.emplace_back(photoImageOf(leaf));
    }
    // At most 3299 ms after folder 0 was made, short of the 4500 ms its turns need.
    programClock().advance(w->Timer1->Interval()); // folder 1; folder 0 still turning
    EXPECT_TRUE(w->FDisposeArray.empty());
    EXPECT_EQ(leaves.front()->TagString, "");
    programClock().advance(w->Timer1->Interval()); // first sweep after the finish
    EXPECT_EQ(leaves.front()->TagString, "1");
    EXPECT_EQ(w->FDisposeArray, std::vector<int>{0});
    for (const ObjectGuard &g : alive)
        EXPECT_TRUE(g.alive());
    programClock().advance(w->Timer1->Interval()); // the second: gone
    for (const ObjectGuard &g : alive)
        EXPECT_FALSE(g.alive());
    EXPECT_EQ(w->FFolderArray.count(0), 0u);
    // Folder 1 was made 3000 to 3299 ms after folder 0, so it finishes after the previous tick and
    // before this one.
    EXPECT_EQ(w->FDisposeArray, std::vector<int>{1}); // folder 1 now finished
    EXPECT_EQ(w->FFolderArray.size(), 3u);
}

TEST_P(FolderTest, FoldersFinishedWhileHiddenAreSweptTogetherAfterShowingAgain)
{
    launch();
    programClock().advance(200);
    programClock().advance(w->Timer1->Interval());
    ASSERT_EQ(w->FFolderArray.size(), 2u);
    w->FormMouseDown(Qt::RightButton, Qt::RightButton, 5, 5);
    EXPECT_FALSE(w->Timer1->Enabled());
    EXPECT_FALSE(w->Visible());
    // Hiding stops the timer but not the turns: the folders finish and wait in FDisposeArray,
    // since sweeping is done by the tick.
    programClock().advance(20000); // both finish unseen, nothing new is made
    EXPECT_EQ(w->FDisposeArray, (std::vector<int>{0, 1}));
    EXPECT_EQ(w->FFolderArray.size(), 2u);
    // Good for reading only until the second tick below, which destroys both leaves.
    const TDummy *first0 = w->FFolderArray.at(0).front(), *first1 = w->FFolderArray.at(1).front();
    EXPECT_EQ(first0->TagString, "2");
    launch();
    programClock().advance(w->Timer1->Interval());
    EXPECT_EQ(first0->TagString, "1");
    EXPECT_EQ(first1->TagString, "1");
    EXPECT_EQ(w->FFolderArray.size(), 3u);
    programClock().advance(w->Timer1->Interval());
    EXPECT_EQ(w->FFolderArray.count(0) + w->FFolderArray.count(1), 0u);
    // Folder 2 is only one interval old, at most 3299 ms, so it is still turning and not listed.
    EXPECT_TRUE(w->FDisposeArray.empty());
}

TEST_P(FolderTest, TooFewPhotosMakeAShortChainAndNoPhotoMakesNoFolder)
{
    RunningDrySource source(2);
    w->SetPhotoSource(&source);
    launch();
    programClock().advance(200);
    ASSERT_EQ(w->FFolderArray.count(0), 1u);
    const std::vector<TDummy *> leaves = w->FFolderArray.at(0);
    ASSERT_EQ(leaves.size(), 2u); // the first failure ends the tick's leaves
    EXPECT_EQ(leaves[0]->TagObject.get(), leaves[1]);
    EXPECT_EQ(leaves[1]->TagString, "99");
    EXPECT_EQ(w->FImage3dIndex, 2);
    const int objects = countObjects(w->Viewport3D1);
    // Two turns of 900 ms, and 20 ms more to be sure of the frame that ends the second.
    programClock().advance(1800 + 20);
    EXPECT_EQ(w->FDisposeArray, std::vector<int>{0}); // finished after two turns
    EXPECT_EQ(leaves[0]->TagString, "2");
    // One tick takes the countdown to "1", the next destroys the folder, and the third shows that
    // nothing is left to sweep. All three also try to make a folder and fail.
    for (int i = 0; i < 3; ++i)
        programClock().advance(w->Timer1->Interval());
    EXPECT_TRUE(w->FFolderArray.empty());
    EXPECT_TRUE(w->FDisposeArray.empty());
    // A tick that gets no photo uses up no folder number.
    EXPECT_EQ(w->FFolderCount, 1);
    // Two leaves of three objects each (dummy, image, turn) are gone, and the failed ticks have
    // added nothing.
    EXPECT_EQ(countObjects(w->Viewport3D1), objects - 2 * 3); // no half-made leaf is left
}

INSTANTIATE_TEST_SUITE_P(FoldingAndBooks, FolderTest, ::testing::Values(11, 12));

// An hour of program time with each kind of photo list.
class FolderHour : public EffectTest<FolderWindow, ::testing::TestWithParam<std::tuple<int, const char *>>> {};

TEST_P(FolderHour, KeepsAtMostFourFoldersAndABoundedScene)
{
    const auto [form, list] = GetParam();
    startClock(5);
    TinyPhotoSource tiny; // thousands of cards: tiny ones are quicker
    for (int i = 0; i < 7; ++i) {
        // Only paths are listed here and no files are written; the pictures come from the tiny
        // source set below. For "empty" neither branch applies and the list stays empty.
        if (QLatin1String(list) == "photos")
            opts.photos << dir.filePath(QStringLiteral("p%1.jpg").arg(i));
        else if (QLatin1String(list) == "damaged")
            opts.photos << writeBytes(dir, QStringLiteral("d%1.jpg").arg(i), "not a jpeg");
    }
    make(form);
    ASSERT_TRUE(w);
    if (QLatin1String(list) == "photos")
        w->SetPhotoSource(&tiny);
    const int base = countObjects(w->Viewport3D1);
    launch();
    std::size_t mostFolders = 0;
    int mostObjects = 0;
    // Square cards are slow to make by the thousand: a quarter of an hour of
    // books with photos (some 280 books) shows the same bound.
    const int seconds = form == 12 && QLatin1String(list) == "photos" ? 900 : 3600;
    // Steps of a second are shorter than any interval, so the counts are taken between all the
    // ticks.
    for (int s = 0; s < seconds; ++s) {
        programClock().advance(1000);
        mostFolders = std::max(mostFolders, w->FFolderArray.size());
        mostObjects = std::max(mostObjects, countObjects(w->Viewport3D1));
        ASSERT_LE(w->FDisposeArray.size(), 2u);
    }
    // A folder finishes 4.5 s after it is made, between the first and second ticks that follow,
    // and goes at the third. That keeps about three at a time, so four leaves one to spare.
    EXPECT_LE(mostFolders, 4u);
    EXPECT_LE(mostObjects, base + 4 * 5 * 3); // a leaf is a dummy, its photo image and its turn
    if (QLatin1String(list) == "photos") {
        // Whole-number division: 1090 folders for an hour, 272 for the quarter of an hour.
        EXPECT_GT(w->FFolderCount, seconds * 10 / 33); // a folder every 3.0 to 3.3 s
        EXPECT_EQ(w->FImage3dIndex, 5 * w->FFolderCount);
    } else {
        EXPECT_EQ(w->FFolderCount, 0);
        EXPECT_EQ(countObjects(w->Viewport3D1), base);
        EXPECT_TRUE(w->Timer1->Enabled()); // still ticking
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, FolderHour,
                         ::testing::Combine(::testing::Values(11, 12),
                                            ::testing::Values("photos", "empty", "damaged")));

// Folding photos: the depth along a turn that overshoots its start.
class FoldingCurve : public EffectTest<TForm11, ::testing::TestWithParam<int>> {};

TEST_P(FoldingCurve, DepthFollowsTheAngleReadBackAndEndsHalfACardBack)
{
    const int curve = GetParam();
    // The seed is picked so that leaf 1 of the first folder gets the curve under test; the ASSERT
    // on Interpolation below confirms it.
    setUpEffect(seedWhereFirstCurveIs(curve), 6, [](int) { return QSize(40, 30); });
    float furthestEarly = -1000;
    int frames = 0;
    const TNotifyEvent depth = w->FloatAnimation6->OnProcess;
    w->FloatAnimation6->OnProcess = [&](TComponent *s) {
        depth(s);
        auto *leaf = static_cast<TDummy *>(static_cast<TFloatAnimation *>(s)->Parent());
        // Later leaves and folders draw curves of their own, so only leaf 1 of folder 0 is
        // followed.
        if (leaf != w->FFolderArray.at(0).front())
            return;
        ++frames;
        EXPECT_FLOAT_EQ(leaf->Position.Z, leaf->TagFloat + 0.4f * (360 - leaf->RotationAngle.X()) / 360);
        EXPECT_GE(leaf->RotationAngle.X(), 0);
        EXPECT_LE(leaf->RotationAngle.X(), 360);
        // The early part of the turn, where an overshoot shows; by the last frame any curve has
        // reached the full 0.4.
        if (frames <= 20)
            furthestEarly = std::max(furthestEarly, leaf->Position.Z - leaf->TagFloat);
    };
    launch();
    programClock().advance(200);
    TDummy *leaf = w->FFolderArray.at(0).front();
    ASSERT_EQ(EffectWindow::FirstFloatAnimation(leaf, 12)->Interpolation, TInterpolationType(curve));
    EXPECT_EQ(leaf->RotationAngle.X(), 360); // the first frame: a full turn to go
    EXPECT_FLOAT_EQ(leaf->Position.Z, -93);
    programClock().advance(1000);
    // Frames 0 to 54, both ends counted; the turn is over after 900 of the 1000 ms.
    EXPECT_EQ(frames, 55);
    EXPECT_EQ(leaf->RotationAngle.X(), 0);
    EXPECT_FLOAT_EQ(leaf->Position.Z, -92.6f);
    // In 20 frames a steady turn covers at most 20/54 of the 0.4, about 0.148. With an overshoot,
    // 365 degrees reads back as 5 and gives 0.4 x 355 / 360 = 0.39 at once.
    if (curve == int(TInterpolationType::Linear))
        EXPECT_LT(furthestEarly, 0.4f * 20 / 54 + 1e-4);
    else // past 360 the angle reads back small: the leaf jumps towards the far end
        EXPECT_GT(furthestEarly, 0.3f);
}

INSTANTIATE_TEST_SUITE_P(Curves, FoldingCurve,
                         ::testing::Values(int(TInterpolationType::Linear), int(TInterpolationType::Elastic),
                                           int(TInterpolationType::Back)));

// Flying books: square cards, the tilt and the depths of each leaf.
using Books = EffectTest<TForm12>;

TEST_F(Books, SquareCardsTiltedLeavesAtMinus93OnTheFirstFrameAndInBookOrderAtTheEnd)
{
    // Portrait and landscape.
    setUpEffect(seedWhereFirstCurveIs(int(TInterpolationType::Back)), 6,
                [](int i) { return i % 2 ? QSize(60, 30) : QSize(30, 60); });
    EXPECT_EQ(w->Dummy1->RotationAngle.X(), 315);
    std::map<TDummy *, float> firstZ;
    float furthest = -1000;
    const TNotifyEvent depth = w->FloatAnimation6->OnProcess;
    w->FloatAnimation6->OnProcess = [&](TComponent *s) {
        depth(s);
        auto *leaf = static_cast<TDummy *>(static_cast<TFloatAnimation *>(s)->Parent());
        // Keeps the depth of a leaf's first frame only; later frames find the entry there and
        // change nothing.
        firstZ.try_emplace(leaf, leaf->Position.Z);
        EXPECT_FLOAT_EQ(leaf->Position.Z, (5 - leaf->TagFloat) * 0.1f * (360 - leaf->RotationAngle.Y()) / 180 - 93);
        // This also takes in leaf 1 of the second folder, which starts within the 4600 ms with a
        // curve of its own. The upper bound below holds for any curve.
        if (leaf->TagFloat == 1)
            furthest = std::max(furthest, leaf->Position.Z);
    };
    launch();
    programClock().advance(200);
    const std::vector<TDummy *> leaves = w->FFolderArray.at(0);
    ASSERT_EQ(leaves.size(), 5u);
    programClock().advance(4600);
    for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE(k);
        TDummy *leaf = leaves[std::size_t(k - 1)];
        EXPECT_EQ(leaf->TagFloat, float(k));
        EXPECT_EQ(leaf->RotationAngle.X(), 315);
        EXPECT_EQ(leaf->RotationAngle.Y(), 180); // over on the other side of the spine
        EXPECT_EQ(photoImageOf(leaf)->Bitmap.image().size(), QSize(800, 800));
        // At 360 degrees the turning part of the formula is zero, so a leaf's number makes no
        // difference yet.
        EXPECT_FLOAT_EQ(firstZ.at(leaf), -93);
        EXPECT_NEAR(leaf->Position.Z, -93 + 0.1f * float(5 - k), 1e-5);
    }
    // Leaf 1 overshoots (Back): its angle reads back small, so it falls up to
    // twice its final distance behind -93 for a few frames.
    EXPECT_GT(furthest, -92.6f);
    // An angle read back near 0 gives leaf 1 at most 4 x 0.1 x 360 / 180 = 0.8 beyond -93, which
    // is -92.2.
    EXPECT_LE(furthest, -92.2f + 1e-4);
}
