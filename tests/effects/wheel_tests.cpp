// The wheel: the drum of twelve photos, its turns, the next wheel at the
// fourth turn, disposal after the seventh, closing and launching again.
#include "EffectTest.h"
#include "effects/framework/Launcher.h"
#include "effects/framework/PhotoSource.h"
#include "effects/framework/PlainShowOptions.h"
#include "effects/wheel/Unit13.h"
#include "platform/clock/ProgramClock.h"

#include <QVector3D>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

using namespace orb;
using namespace orb::test;

namespace {

int countObjects(TFmxObject *root)
{
    int n = 0;
    ForEachInTree(root, [&](TFmxObject *) { ++n; });
    return n;
}

// A child that counts its own destruction: a wheel destroyed twice would
// count (or crash) twice.
class DestroyCounter : public TFmxObject {
public:
    // The parent takes ownership, so the tests create one with new and leave its deletion to the
    // wheel.
    DestroyCounter(TFmxObject *parent, int *count) : TFmxObject(parent), m_count(count) { SetParent(parent); }
    ~DestroyCounter() override { ++*m_count; }

private:
    // Belongs to the test and must still exist when the wheel dies, as the destructor writes
    // through it.
    int *m_count;
};

// Remembers what the window says it will load next.
class LookAheadSource : public SyncPhotoSource {
public:
    void WillNeed(PhotoClient, const ShowOptions &, int from, const PhotoPresentation &p, int count) override
    {
        // Each request replaces the one before, and nothing is loaded here. Load still comes from
        // SyncPhotoSource.
        lastFrom = from, lastFit = p.fit, lastCount = count;
    }
    int lastFrom = -1, lastCount = 0;
    PhotoFit lastFit;
};

class WheelTest : public EffectTest<TForm13> {
protected:
    void SetUp() override
    {
        // Even numbers are portrait and odd ones landscape, so both shapes stand on each wheel of
        // twelve.
        setUpEffect(13, 30, [](int i) { return i % 2 ? QSize(40, 30) : QSize(30, 40); });
    }
    // Gives the photos in child order, which the tests take as their order around the wheel.
    // Photos are tagged from 1 to 12; planes with a Tag of 0 or less are left out.
    std::vector<TImage3D *> photosOf(TDummy *wheel) const
    {
        std::vector<TImage3D *> photos;
        for (TFmxObject *c : wheel->Children())
            if (auto *i = dynamic_cast<TImage3D *>(c); i && i->Tag > 0)
                photos.push_back(i);
        return photos;
    }
};

} // namespace

TEST_F(WheelTest, TwelvePhotosStandAroundTheAxleFacingOutwards)
{
    EXPECT_TRUE(w->Timer1->Enabled()); // on from the window's creation
    launch();
    ASSERT_EQ(w->FFolderArray.size(), 1u); // at once, no tick waited for
    TDummy *wheel = w->FFolderArray[0];
    EXPECT_EQ(wheel->Parent(), w->Viewport3D1);
    EXPECT_EQ(wheel->Position, (TPoint3D{0, 0, -87}));
    EXPECT_EQ(wheel->RotationAngle.X(), 300);
    EXPECT_EQ(wheel->Tag, 0);
    EXPECT_FALSE(w->ImageBase->Visible);
    EXPECT_FALSE(w->ImageText->Visible);
    const std::vector<TImage3D *> photos = photosOf(wheel);
    ASSERT_EQ(photos.size(), 12u);
    for (int k = 1; k <= 12; ++k) {
        SCOPED_TRACE(k);
        TImage3D *p = photos[std::size_t(k - 1)];
        // Thirty degrees a photo, measured from +Y: photo 1 stands at (0, 5) and photo 4, at 90
        // degrees, at (5, 0).
        const double theta = (k - 1) * std::numbers::pi / 6;
        const QVector3D radial(float(std::sin(theta)), float(std::cos(theta)), 0);
        EXPECT_EQ(p->Tag, k);
        // Holds how many wheels were already there when this one was made, so none at the first
        // launch.
        EXPECT_EQ(p->TagFloat, 0);
        EXPECT_EQ(p->Name, QStringLiteral("Image3d%1").arg(k - 1));
        EXPECT_TRUE(p->Visible);
        EXPECT_EQ(p->Owner(), wheel);
        EXPECT_EQ(p->Bitmap.image().size(), QSize(800, 800));
        EXPECT_NEAR(p->Position.X, 5 * radial.x(), 1e-5);
        EXPECT_NEAR(p->Position.Y, 5 * radial.y(), 1e-5);
        EXPECT_EQ(p->Position.Z, 0);
        // The picture's front (seen by a camera looking along +Z, so facing
        // -Z) looks away from the axle; its width runs along the circle, its
        // height along the axle.
        const QMatrix4x4 m = p->LocalMatrix();
        const QVector3D front = m.mapVector({0, 0, -1}).normalized();
        const QVector3D across = m.mapVector({1, 0, 0}).normalized();
        const QVector3D up = m.mapVector({0, 1, 0}).normalized();
        EXPECT_NEAR(QVector3D::dotProduct(front, radial), 1, 1e-5);
        // The second vector is the tangent of the circle at this photo. fabs leaves its sign open,
        // so either direction along the circle passes.
        EXPECT_NEAR(std::fabs(QVector3D::dotProduct(across, QVector3D(radial.y(), -radial.x(), 0))), 1, 1e-5);
        EXPECT_NEAR(std::fabs(up.z()), 1, 1e-5);
    }
    EXPECT_EQ(photos[0]->Position, (TPoint3D{0, 5, 0}));
}

TEST_F(WheelTest, TurnsOncePer4SecondsAndOneDegreeAboutYPerFrame)
{
    launch();
    TDummy *wheel = w->FFolderArray[0];
    TFloatAnimation *turn = EffectWindow::FirstFloatAnimation(wheel);
    ASSERT_TRUE(turn && turn->Running());
    // 60 of the 240 frames of a turn are a quarter of it, hence 90 degrees.
    programClock().advanceFrames(60);
    EXPECT_NEAR(wheel->RotationAngle.Z(), 90, 1e-3);
    // Y moves by the frame and not with the turn about Z, so it is measured from the value it has
    // now.
    const float y = wheel->RotationAngle.Y();
    programClock().advanceFrames(100);
    EXPECT_NEAR(TRotation::normalize(wheel->RotationAngle.Y() - y - 100), 0, 1e-3);
    // 60 + 100 + 79 makes 239 frames, the last one before the turn ends.
    programClock().advanceFrames(79);
    EXPECT_EQ(wheel->Tag, 0);
    programClock().advanceFrames(1); // frame 240: the first turn ends and the next begins
    EXPECT_EQ(wheel->Tag, 1);
    EXPECT_TRUE(turn->Running());
    // The next turn does its first frame as soon as it starts, so Z reads 0 here and not 360.
    EXPECT_EQ(wheel->RotationAngle.Z(), 0);
}

TEST_F(WheelTest, NewWheelAtFrame960AndTheOldOneDestroyedOnceWithin200MsOfItsSeventhTurn)
{
    // Frames come about 16.7 ms apart, so 30 ms lies between the first at 16.7 and the second at
    // 33.3.
    programClock().advance(30); // launched between two ticks and two frames
    launch();
    const std::int64_t start = programClock().frameCount();
    TDummy *first = w->FFolderArray[0];
    ObjectGuard firstAlive(first);
    int destroyed = 0;
    new DestroyCounter(first, &destroyed);
    // The launch did the first frame of the first turn.
    ASSERT_TRUE(runFramesUntil([&] { return first->Tag == 4; }, 4000));
    EXPECT_EQ(programClock().frameCount() - start, 960);
    ASSERT_EQ(w->FFolderArray.size(), 2u);
    TDummy *second = w->FFolderArray[1];
    EXPECT_EQ(second->Tag, 0);
    EXPECT_EQ(second->Position, first->Position);
    EXPECT_EQ(photosOf(second)[0]->TagFloat, 1); // one wheel was there when it was made

    ASSERT_TRUE(runFramesUntil([&] { return first->Tag == 7; }, 4000));
    const double seventh = programClock().nowMs();
    // Seven turns make 28 s. The second wheel came after 16 s and has then done three turns.
    EXPECT_EQ(programClock().frameCount() - start, 7 * 240);
    EXPECT_EQ(w->FDisposeArray, std::vector<TDummy *>{first});
    ASSERT_TRUE(runFramesUntil([&] { return !firstAlive.alive(); }, 4000));
    // The wheel is still there on the frame that ends the turn and goes with a later tick. Its
    // turn is an animation below the wheel itself, so destroying the wheel on that frame would
    // remove the animation while it is at work.
    EXPECT_GT(programClock().nowMs() - seventh, 0);
    EXPECT_LE(programClock().nowMs() - seventh, 200);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(w->FFolderArray, std::vector<TDummy *>{second});
    EXPECT_TRUE(w->FDisposeArray.empty());
    // Time enough for many more ticks, in which a wheel left in one of the lists would be
    // destroyed again.
    programClock().advance(20000);
    EXPECT_EQ(destroyed, 1);
}

// A wheel lasts 28 s and a new one comes each 16 s, so two of them overlap for 12 s. In the period
// from 16 to 32 s the older one goes at 28 s and the younger is alone for the last 4 s: 720 frames
// with two wheels and 240 with one.
TEST_F(WheelTest, OneWheelFor4SecondsAndTwoFor12SecondsOfEvery16)
{
    programClock().advance(30);
    launch();
    // The first 16 s are passed over because the first wheel has no older one beside it.
    programClock().advance(16000);
    for (int period = 0; period < 4; ++period) {
        int one = 0, two = 0, other = 0;
        for (int f = 0; f < 960; ++f) {
            programClock().advanceFrames(1);
            const std::size_t n = w->FFolderArray.size();
            (n == 1 ? one : n == 2 ? two : other)++;
        }
        SCOPED_TRACE(period);
        EXPECT_EQ(other, 0);
        // 200 ms are 12 frames. The old wheel may stay that much longer, which shortens the time
        // of the lone wheel.
        EXPECT_GE(one, 240 - 12); // the tick that destroys comes within 200 ms
        EXPECT_LE(one, 240);
        EXPECT_EQ(one + two, 960);
    }
}

struct CloseRow {
    const char *how;
    std::function<void(TForm13 &)> close;
};

class WheelClose : public WheelTest, public ::testing::WithParamInterface<int> {
protected:
    // The test parameter is an index into this table without a range check, so the values given to
    // the suite must match the rows.
    static CloseRow row(int i)
    {
        static const CloseRow rows[] = {
            {"Esc", [](TForm13 &w) { w.FormKeyDown(27); }},
            {"left button", [](TForm13 &w) { w.FormMouseDown(Qt::LeftButton, Qt::LeftButton, 1, 1); }},
            {"right button", [](TForm13 &w) { w.FormMouseDown(Qt::RightButton, Qt::RightButton, 1, 1); }},
        };
        return rows[i];
    }
};

TEST_P(WheelClose, LeavesNoWheelAndALaunchStartsFromOneNewWheel)
{
    const CloseRow r = row(GetParam());
    SCOPED_TRACE(r.how);
    // Taken before the first wheel exists, so that after closing even a single leftover child of a
    // wheel shows in the count.
    const int base = countObjects(w->Viewport3D1);
    launch();
    // At 17 s the first wheel is in its fifth turn and the second, made at 16 s, in its first.
    programClock().advance(17000); // two wheels
    ASSERT_EQ(w->FFolderArray.size(), 2u);
    int destroyed = 0;
    for (TDummy *wheel : w->FFolderArray)
        new DestroyCounter(wheel, &destroyed);
    r.close(*w);
    EXPECT_FALSE(w->Visible());
    EXPECT_FALSE(w->Timer1->Enabled());
    EXPECT_TRUE(w->FFolderArray.empty());
    EXPECT_TRUE(w->FDisposeArray.empty());
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(countObjects(w->Viewport3D1), base);
    // Longer than the 28 s a wheel lasts, so a turn or tick that outlived the closing would have
    // made a new wheel by now.
    programClock().advance(30000);
    EXPECT_TRUE(w->FFolderArray.empty());

    const int index = w->FImage3dIndex;
    launch();
    ASSERT_EQ(w->FFolderArray.size(), 1u);
    EXPECT_EQ(w->FFolderArray[0]->Tag, 0);
    EXPECT_TRUE(EffectWindow::FirstFloatAnimation(w->FFolderArray[0])->Running());
    EXPECT_TRUE(w->Timer1->Enabled());
    EXPECT_EQ(w->FImage3dIndex, index + 12); // the counter goes on
    // One wheel adds 28 objects. A higher count would mean that something of the closed wheels is
    // still in the scene.
    EXPECT_EQ(countObjects(w->Viewport3D1), base + 2 + 2 + 12 * 2);
}

INSTANTIATE_TEST_SUITE_P(Ways, WheelClose, ::testing::Values(0, 1, 2));

TEST_F(WheelTest, OtherKeysDoNotClose)
{
    launch();
    w->FormKeyDown('A');
    EXPECT_TRUE(w->Visible());
    EXPECT_EQ(w->FFolderArray.size(), 1u);
}

TEST_F(WheelTest, CloseJustAfterASeventhTurnDestroysThatWheelOnce)
{
    programClock().advance(30); // the turns end between two ticks
    launch();
    TDummy *first = w->FFolderArray[0];
    int destroyed = 0;
    new DestroyCounter(first, &destroyed);
    // The seventh turn ends after 1680 frames, so the limit of 2000 is enough. The run stops while
    // the wheel waits in FDisposeArray for its tick, and the closing has to destroy it there,
    // once.
    ASSERT_TRUE(runFramesUntil([&] { return !w->FDisposeArray.empty(); }, 2000));
    w->FormKeyDown(27);
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(w->FDisposeArray.empty());
    launch();
    // A tick that still knew the old wheel would raise the counter to two here.
    programClock().advance(1000);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(w->FFolderArray.size(), 1u);
}

TEST_F(WheelTest, LaunchingAgainWhileShownAddsAWheelWithItsOwnCount)
{
    launch();
    // 300 frames are a full turn of 240 and a quarter of the next, so the older wheel has counted
    // one turn. The second launch must not touch that count.
    programClock().advanceFrames(300);
    launch();
    ASSERT_EQ(w->FFolderArray.size(), 2u);
    EXPECT_EQ(w->FFolderArray[0]->Tag, 1);
    EXPECT_EQ(w->FFolderArray[1]->Tag, 0);
    EXPECT_EQ(photosOf(w->FFolderArray[1])[0]->TagFloat, 1);
}

TEST_F(WheelTest, NextWheelsPhotosAreAskedForAheadOfTime)
{
    LookAheadSource source;
    w->SetPhotoSource(&source);
    launch();
    // After the launch FCurrentIndex has passed the photos of the wheel just built, so the request
    // starts with the first photo of the next one.
    EXPECT_EQ(source.lastFrom, w->FCurrentIndex);
    EXPECT_EQ(source.lastCount, 12);
    EXPECT_EQ(source.lastFit, PhotoFit::width(600));
}

TEST_F(WheelTest, WithoutPhotosAWheelOfEmptyPlanesStillTurnsAndMakesTheNext)
{
    opts.photos.clear();
    launch();
    ASSERT_EQ(w->FFolderArray.size(), 1u);
    for (TImage3D *p : photosOf(w->FFolderArray[0])) {
        EXPECT_TRUE(p->Bitmap.IsEmpty());
        EXPECT_TRUE(p->Visible);
    }
    EXPECT_EQ(photosOf(w->FFolderArray[0]).size(), 12u);
    // Four turns of 240 frames, the same point at which the next wheel comes when there are
    // photos.
    programClock().advanceFrames(960);
    EXPECT_EQ(w->FFolderArray.size(), 2u);
}

// Long runs: at most two wheels, a bounded scene.
class WheelHour : public WheelTest, public ::testing::WithParamInterface<bool> {};

// One look a second is enough, as two wheels stand together for 12 s at a time. The objects are
// counted as well, because something left behind by a destroyed wheel would not show in
// FFolderArray.
TEST_P(WheelHour, KeepsAtMostTwoWheels)
{
    TinyPhotoSource tiny; // thousands of cards: tiny ones are quicker
    w->SetPhotoSource(&tiny);
    if (!GetParam())
        opts.photos.clear();
    const int base = countObjects(w->Viewport3D1);
    launch();
    std::size_t most = 0;
    int mostObjects = 0;
    // Twelve square cards a wheel are slow to make by the thousand: a quarter
    // of an hour with photos (57 wheels) shows the same bound.
    const int seconds = GetParam() ? 912 : 3600;
    for (int s = 0; s < seconds; ++s) {
        programClock().advance(1000);
        most = std::max(most, w->FFolderArray.size());
        mostObjects = std::max(mostObjects, countObjects(w->Viewport3D1));
    }
    EXPECT_EQ(most, 2u);
    EXPECT_LE(mostObjects, base + 2 * (2 + 2 + 12 * 2));  // a wheel, its turn, its idle template copy, 12 photos
    // Each wheel moves the counter by 12. 912 s give 57 + 1 wheels and so 696, 3600 s give 225 + 1
    // and so 2712. The length must stay a multiple of 16 for the last wheel to fall on the last
    // second.
    EXPECT_EQ(w->FImage3dIndex, 12 * (seconds / 16 + 1)); // a wheel every 16 s, the last at the end
}

// true runs with the photos, false with an empty list.
INSTANTIATE_TEST_SUITE_P(Lists, WheelHour, ::testing::Values(true, false));
