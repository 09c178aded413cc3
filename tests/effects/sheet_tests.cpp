// Slide sheet: the first two rows, the scanner's legs and the limit rule, the
// 30 newest photos, the zoom visit and its hold, and a relaunch after the
// scanner ran on while hidden.
#include "EffectTest.h"
#include "effects/framework/Launcher.h"
#include "effects/framework/PlainShowOptions.h"
#include "effects/sheet/Unit4.h"
#include "platform/clock/ProgramClock.h"
#include "platform/scene/Keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

using namespace orb;
using namespace orb::test;

namespace {

// Counts the holds asked of the clock (a timed hold costs no wall time here).
class CountingWaiter : public Waiter {
public:
    void waitFor(int ms) override { holds.push_back(ms); }
    bool waitUntil(const std::function<bool()> &ready, int) override { return ready(); }
    std::vector<int> holds;
};

class SheetTest : public EffectTest<TForm4> {
protected:
    void SetUp() override
    {
        setUpEffect(5, 6, [](int i) { return QSize(60 + 6 * i, 45); });
        programClock().setWaiter(waiter);
    }
    int T() const { return w->FloatAnimation3->Tag; }
    // Follows every photo frame by frame: how often each one left the sheet's
    // plane towards the camera, and how deep it came.
    struct Visits {
        std::map<QString, int> count;
        std::map<QString, float> deepest;
        std::map<QString, float> lastZ;
        bool scannerMovedDuringAVisit = false;
    };
    void watch(Visits &v, int seconds)
    {
        float sx = w->ImageBase->Position.X, sy = w->ImageBase->Position.Y;
        bool wasPaused = w->FloatAnimation3->Pause;
        for (int f = 0; f < seconds * 60; ++f) {
            programClock().advanceFrames(1);
            bool zooming = false;
            for (TImage3D *p : w->FDisplayImageArray) {
                const float z = p->Position.Z;
                const float before = v.lastZ.count(p->Name) ? v.lastZ[p->Name] : -90.f;
                if (before == -90 && z < -90)
                    ++v.count[p->Name];
                v.deepest[p->Name] = std::min(v.deepest.count(p->Name) ? v.deepest[p->Name] : -90.f, z);
                v.lastZ[p->Name] = z;
                zooming = zooming || z < -90;
            }
            const bool moved = w->ImageBase->Position.X != sx || w->ImageBase->Position.Y != sy;
            // Paused before and after the frame: the scanner must not have moved.
            if (zooming && moved && wasPaused && w->FloatAnimation3->Pause)
                v.scannerMovedDuringAVisit = true;
            wasPaused = w->FloatAnimation3->Pause;
            sx = w->ImageBase->Position.X;
            sy = w->ImageBase->Position.Y;
        }
    }

    std::shared_ptr<CountingWaiter> waiter = std::make_shared<CountingWaiter>();
};

} // namespace

TEST_F(SheetTest, TenPhotosThenTheScanWaitsForItsFirstMoveDown)
{
    opts.sheetZoom = false;
    launch();
    ASSERT_TRUE(runUntil([&] { return w->FImage3dIndex == 10; }, 15));
    EXPECT_EQ(T(), 99);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        TImage3D *p = w->FDisplayImageArray[std::size_t(i)];
        const TFloatAnimation *slide = EffectWindow::FirstFloatAnimation(p, 0);
        EXPECT_EQ(slide->StartValue, 22);
        EXPECT_EQ(slide->StopValue, float(i % 5) * 2.5f - 7);
        EXPECT_EQ(slide->AnimationType, TAnimationType::In);
        EXPECT_EQ(p->Position.Y, float(i / 5) * 2.5f - 5);
        EXPECT_EQ(p->Position.Z, -90);
        EXPECT_EQ(p->Bitmap.Height(), 900); // fitted to 900 high
    }
    // The next tick starts the scan along row 0.
    ASSERT_TRUE(runUntil([&] { return T() >= 100; }, 1));
    EXPECT_EQ(T(), 102);
    EXPECT_EQ(w->Camera1->Position.Z, -100);
    // No photo until the scanner moves down to row 1.
    ASSERT_TRUE(runUntil([&] { return T() == 103; }, 3));
    EXPECT_EQ(w->FImage3dIndex, 10);
    EXPECT_EQ(w->ImageBase->Position.X, 3);
    EXPECT_TRUE(w->FNewLine);
    ASSERT_TRUE(runUntil([&] { return w->FImage3dIndex == 11; }, 1));
    EXPECT_FALSE(w->FNewLine);
    EXPECT_EQ(w->FDisplayImageArray.back()->Position.Y, 0); // row 2
}

TEST_F(SheetTest, ScannerLegsAndTheLimitThatGrowsByARowPerLeg)
{
    // T: the leg just begun; its limit, and where the scanner goes.
    struct Leg {
        int T;
        int limit;
        const char *property;
        float stop;
    } legs[] = {
        {102, 15, "Position.X", 3},  {103, 15, "Position.Y", -2.5f}, {104, 20, "Position.X", -7},
        {105, 20, "Position.Y", 0},  {106, 25, "Position.X", 3},     {107, 25, "Position.Y", 2.5f},
        {108, 30, "Position.X", -7},
    };
    EXPECT_EQ(TForm4::PhotoLimit(99), 10);
    EXPECT_EQ(TForm4::PhotoLimit(101), 10);
    opts.sheetZoom = false;
    launch();
    for (const Leg &leg : legs) {
        SCOPED_TRACE(leg.T);
        EXPECT_EQ(TForm4::PhotoLimit(leg.T), leg.limit);
        int most = 0;
        ASSERT_TRUE(runUntil(
            [&] {
                most = std::max(most, w->FImage3dIndex);
                return T() == leg.T;
            },
            20));
        EXPECT_EQ(w->FloatAnimation3->PropertyName(), leg.property);
        EXPECT_EQ(w->FloatAnimation3->StopValue, leg.stop);
        EXPECT_LE(most, std::max(10, TForm4::PhotoLimit(leg.T - 1)));
        // The camera follows, offset by half the scanner's size.
        programClock().advanceFrames(30);
        EXPECT_EQ(w->Camera1->Position.X, w->ImageBase->Position.X - 1.25f);
        EXPECT_EQ(w->Camera1->Position.Y, w->ImageBase->Position.Y - 1);
        EXPECT_EQ(w->Camera1->Position.Z, -100);
    }
    // With ticks of 500-799 ms the sheet keeps up with the limit.
    EXPECT_GE(w->FImage3dIndex, TForm4::PhotoLimit(T()) - 5);
}

TEST_F(SheetTest, TheSheetKeepsItsThirtyNewestPhotos)
{
    opts.sheetZoom = false;
    launch();
    std::size_t peak = 0;
    TImage3D *first = nullptr;
    ObjectGuard firstAlive;
    for (int s = 0; s < 120; ++s) {
        for (int f = 0; f < 60; ++f) {
            programClock().advanceFrames(1);
            peak = std::max(peak, w->FDisplayImageArray.size());
            if (!first && !w->FDisplayImageArray.empty()) {
                first = w->FDisplayImageArray.front();
                firstAlive = ObjectGuard(first);
            }
        }
    }
    EXPECT_GT(w->FImage3dIndex, 40);
    EXPECT_EQ(peak, 30u);
    EXPECT_FALSE(firstAlive.alive());
    EXPECT_EQ(w->FDisplayImageArray.front()->Name, QStringLiteral("Image3d%1").arg(w->FImage3dIndex - 30));
}

TEST_F(SheetTest, EachPhotoIsZoomedOnceWithAHoldBetweenInAndOut)
{
    launch();
    Visits v;
    watch(v, 90);
    int visited = 0, inProgress = 0;
    std::size_t reachedTheCamera = 0;
    for (const auto &[name, n] : v.count) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(n, 1);
        if (v.deepest[name] == -98)
            ++reachedTheCamera;
        else
            ++inProgress; // the visit running as the watch ends
        ++visited;
    }
    EXPECT_GE(visited, 20);
    EXPECT_LE(inProgress, 1);
    EXPECT_FALSE(v.scannerMovedDuringAVisit);
    // One hold of 200 ms at the end of each zoom-in, and no other.
    EXPECT_EQ(waiter->holds.size(), reachedTheCamera);
    for (int ms : waiter->holds)
        EXPECT_EQ(ms, 200);
    for (TImage3D *p : w->FDisplayImageArray)
        EXPECT_EQ(p->Tag == TForm4::VisitedTag, v.count.count(p->Name) == 1) << p->Name.toStdString();
}

TEST_F(SheetTest, OneVisitStepByStep)
{
    launch();
    ASSERT_TRUE(runUntil([&] { return T() >= 100; }, 15));
    // The scan starts on the first photo's place: photo 0 is visited at once.
    TImage3D *p = w->FDisplayImageArray.front();
    EXPECT_EQ(p->Tag, TForm4::VisitedTag);
    EXPECT_TRUE(w->FloatAnimation3->Pause);
    const float sx = w->ImageBase->Position.X, sy = w->ImageBase->Position.Y;
    programClock().advance(250);
    EXPECT_NEAR(p->Position.Z, -94, 0.3);
    EXPECT_NEAR(p->Position.X, sx - 0.5f * 1.25f, 0.1);
    EXPECT_TRUE(waiter->holds.empty());
    programClock().advance(250); // the zoom-in ends: 200 ms hold, then out
    EXPECT_EQ(waiter->holds, std::vector<int>{200});
    EXPECT_TRUE(EffectWindow::FirstFloatAnimation(p, 300)->Running());
    EXPECT_EQ(w->ImageBase->Position.X, sx);
    programClock().advance(500);
    EXPECT_EQ(p->Position, (TPoint3D{sx, sy, -90}));
    EXPECT_FALSE(w->FloatAnimation3->Pause);
    programClock().advance(100);
    EXPECT_GT(w->ImageBase->Position.X, sx); // the scanner goes on
}

TEST_F(SheetTest, NoVisitAndNoHoldWithTheOptionOffOrTheWindowHidden)
{
    opts.sheetZoom = false;
    launch();
    Visits v;
    watch(v, 40);
    EXPECT_TRUE(v.count.empty());
    EXPECT_GT(T(), 105);
    // Hidden, with the option ticked: the scanner passes the sheet untouched.
    w->FormKeyDown(vkEscape);
    opts.sheetZoom = true;
    watch(v, 20);
    EXPECT_TRUE(v.count.empty());
    EXPECT_TRUE(waiter->holds.empty());
    for (TImage3D *p : w->FDisplayImageArray)
        EXPECT_NE(p->Tag, TForm4::VisitedTag);
    // Shown again, the scanner visits the photos it reaches from now on.
    launch();
    watch(v, 40);
    EXPECT_FALSE(v.count.empty());
    EXPECT_FALSE(waiter->holds.empty());
}

TEST_F(SheetTest, AZoomVisitEndedWhileHiddenHoldsNothing)
{
    launch();
    ASSERT_TRUE(runUntil([&] { return T() >= 100; }, 15));
    ASSERT_TRUE(w->FloatAnimation3->Pause); // photo 0 comes forward
    w->FormKeyDown(vkEscape);
    programClock().advance(2000);
    EXPECT_TRUE(waiter->holds.empty());
    EXPECT_FALSE(w->FloatAnimation3->Pause);
    EXPECT_EQ(w->FDisplayImageArray.front()->Position.Z, -90);
}

TEST_F(SheetTest, APhotoDestroyedDuringItsVisitReleasesTheScanner)
{
    launch();
    ASSERT_TRUE(runUntil([&] { return T() >= 100; }, 15));
    ASSERT_TRUE(w->FloatAnimation3->Pause);
    ObjectGuard zoomed(w->FDisplayImageArray.front());
    while (zoomed.alive())
        w->AddImage(); // the thirty-first photo retires the one being zoomed
    EXPECT_FALSE(w->FloatAnimation3->Pause);
    const float x = w->ImageBase->Position.X;
    programClock().advance(500);
    EXPECT_GT(w->ImageBase->Position.X, x);
}

TEST_F(SheetTest, AfterALongCloseNewPhotosArriveBesideTheScanner)
{
    launch();
    programClock().advance(30000);
    w->FormKeyDown(vkEscape);
    programClock().advance(10 * 60 * 1000); // the scanner runs on, 150 rows
    const int madeBefore = w->FImage3dIndex;
    launch();
    int checked = 0;
    for (int f = 0; f < 20 * 60; ++f) {
        const int made = w->FImage3dIndex;
        programClock().advanceFrames(1);
        if (w->FImage3dIndex == made || w->FDisplayImageArray.empty())
            continue;
        // Each new photo lies on the row the scanner is on or entering, or
        // on one of the two below it: in the camera's view.
        const float dy = w->FDisplayImageArray.back()->Position.Y - w->ImageBase->Position.Y;
        EXPECT_GE(dy, -2.5f) << w->FDisplayImageArray.back()->Name.toStdString();
        EXPECT_LE(dy, 5.0f) << w->FDisplayImageArray.back()->Name.toStdString();
        ++checked;
    }
    EXPECT_GE(checked, 10);
    EXPECT_GT(w->FImage3dIndex, madeBefore + 600); // rows not made were skipped
    // The scanner visits the new photos.
    EXPECT_TRUE(std::any_of(w->FDisplayImageArray.begin(), w->FDisplayImageArray.end(),
                            [](TImage3D *p) { return p->Tag == TForm4::VisitedTag; }));
}
