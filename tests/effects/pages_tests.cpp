// Slide pages: the page grid, the tour, the plunge and the page counter.
#include "EffectTest.h"
#include "effects/framework/Launcher.h"
#include "effects/framework/PlainShowOptions.h"
#include "effects/pages/Unit3.h"
#include "platform/clock/ProgramClock.h"
#include "platform/scene/Keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace orb;
using namespace orb::test;

namespace {

// Runs a TForm3 on the program clock, so a test can step through minutes of show and read the
// window's own lists, tags and caption between frames.
class PagesTest : public EffectTest<TForm3> {
protected:
    void SetUp() override
    {
        // The size depends on the index: 40 x 30 for 0, 44 x 30 for 1.
        setUpEffect(3, 6, [](int i) { return QSize(40 + 4 * i, 30); });
    }
    // Photo clones in the scene (the template image excluded).
    int clones() const
    {
        // Looks at the viewport's direct children. The cast gives null for other kinds of object,
        // and ImageText is left out like the template because it is no page photo.
        int n = 0;
        for (TFmxObject *c : w->Viewport3D1->Children())
            if (dynamic_cast<TImage3D *>(c) && c != w->ImageBase && c != w->ImageText)
                ++n;
        return n;
    }
};

} // namespace

TEST_F(PagesTest, TwentyPhotosWaitAtX22AndSlideToTheirPlaceOnThePage)
{
    launch();
    // One second is past the first 800 ms tick but short of the second, so exactly one photo has
    // been made.
    programClock().advance(1000);
    ASSERT_EQ(w->FDisplayImageArray.size(), 1u);
    TImage3D *first = w->FDisplayImageArray[0];
    EXPECT_EQ(first->Position, (TPoint3D{22, -5, -90})); // waits, outside the view
    EXPECT_TRUE(first->Visible);
    // The index alone is not enough: it reaches 20 while the twentieth photo is still queued. The
    // page is at rest when no slide runs and the queue is empty too.
    ASSERT_TRUE(
        runUntil([&] { return w->FImage3dIndex == 20 && w->FTotalDone == 0 && w->FQueueImageArray.empty(); }, 40));
    ASSERT_EQ(w->FDisplayImageArray.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        TImage3D *p = w->FDisplayImageArray[std::size_t(i)];
        EXPECT_EQ(p->Name, QStringLiteral("Image3d%1").arg(i));
        const TFloatAnimation *slide = EffectWindow::FirstFloatAnimation(p, 0);
        EXPECT_EQ(slide->PropertyName(), "Position.X");
        EXPECT_EQ(slide->StartValue, 22);
        // Five columns and four rows, 2.5 apart, filled row by row. Photo 7 is in column 2, row 1,
        // so it ends at (-2, -2.5). The row needs the integer division i / 5 before the conversion
        // to float.
        EXPECT_EQ(p->Position, (TPoint3D{float(i % 5) * 2.5f - 7, float(i / 5) * 2.5f - 5, -90}));
        EXPECT_EQ(p->Scale, (TPoint3D{0.5f, 0.5f, 1}));
        EXPECT_GE(slide->Duration, 0);
        EXPECT_LE(slide->Duration, 3.9f + 1e-6f);
        EXPECT_LT(int(slide->Interpolation), 10);
    }
    // Every ended slide put its photo on the dispose list, in order of ending.
    EXPECT_EQ(w->FDisposeImageArray.size(), 20u);
}

TEST_F(PagesTest, TourStartsAfterTheLastSlideAndRunsSevenLegsThenThePlunge)
{
    launch();
    // -1 means not seen yet; times on the program clock start at 0.
    double lastSlideEnded = -1, tourStarted = -1;
    ASSERT_TRUE(runUntil(
        [&] {
            // The guard keeps the first moment the page is at rest; without it the time would move
            // on with every frame until the tour starts.
            if (lastSlideEnded < 0 && w->FImage3dIndex == 20 && w->FTotalDone == 0 && w->FQueueImageArray.empty())
                lastSlideEnded = programClock().nowMs();
            if (w->FloatAnimation3->Tag >= 100) {
                tourStarted = programClock().nowMs();
                return true;
            }
            return false;
        },
        60));
    ASSERT_GE(lastSlideEnded, 0);
    EXPECT_GE(tourStarted, lastSlideEnded);
    // One 800 ms tick, plus a frame of about 17 ms in which the change is noticed.
    EXPECT_LT(tourStarted - lastSlideEnded, 800 + 17); // on the next tick
    EXPECT_EQ(w->FloatAnimation3->Tag, 102);
    // The camera jumped in front of the top-left photo (and may have followed
    // the first leg for a frame since).
    EXPECT_NEAR(w->Camera1->Position.X, -7, 0.09); // 10 units in 120 frames
    EXPECT_EQ(w->Camera1->Position.Y, -5);
    EXPECT_EQ(w->Camera1->Position.Z, -100);

    // Seven legs of 2 s; the camera follows on every frame. Where each leg
    // stops is read when the next one begins.
    const TPointF stops[] = {{3, -5}, {3, -2.5f}, {-7, -2.5f}, {-7, 0}, {3, 0}, {3, 2.5f}, {-7, 2.5f}};
    for (int leg = 0; leg < 7; ++leg) {
        SCOPED_TRACE(leg);
        // The tag numbers the legs, 102 for the first to 108 for the seventh; 300 stands for the
        // plunge.
        const int tag = 102 + leg;
        int frames = 0;
        bool followed = true;
        ASSERT_TRUE(runUntil(
            [&] {
                // One frame out of step leaves this false for the rest of the leg. It is evaluated
                // before the tag, so the frame on which the leg changes is checked as well.
                followed = followed && w->Camera1->Position.X == w->ImageBase->Position.X &&
                           w->Camera1->Position.Y == w->ImageBase->Position.Y && w->Camera1->Position.Z == -100;
                if (w->FloatAnimation3->Tag != tag)
                    return true;
                ++frames;
                return false;
            },
            3));
        EXPECT_TRUE(followed);
        // 2 s at 60 frames a second, give or take the frame on which the change is seen.
        EXPECT_NEAR(frames, 120, 1);
        EXPECT_EQ(w->FloatAnimation3->Tag, leg < 6 ? tag + 1 : 300);
        // The seventh stop cannot be read this way: by the time the tag is 300 the base image is
        // already back in the middle.
        if (leg < 6) {
            EXPECT_EQ(w->ImageBase->Position.X, stops[leg].X);
            EXPECT_EQ(w->ImageBase->Position.Y, stops[leg].Y);
        }
    }
    // The plunge: back in the middle, the camera flies 10 units forward.
    EXPECT_EQ(w->ImageBase->Position, (TPoint3D{0, 0, -90}));
    EXPECT_TRUE(w->FloatAnimation2->Running());
    EXPECT_EQ(clones(), 20);
    // After 600 ms the camera is halfway, at -100 + 5 = -95, and the page is not counted yet. The
    // next 600 ms take it past the end, where the page is cleared, the camera goes back and the
    // tag returns to 99.
    programClock().advance(600);
    EXPECT_NEAR(w->Camera1->Position.Z, -95, 0.2);
    EXPECT_EQ(w->Caption, "0");
    programClock().advance(600);
    EXPECT_EQ(w->Caption, "1");
    EXPECT_EQ(w->Camera1->Position.Z, -100);
    EXPECT_EQ(clones(), 0);
    EXPECT_TRUE(w->FDisposeImageArray.empty());
    EXPECT_TRUE(w->FDisplayImageArray.empty());
    EXPECT_EQ(w->FImage3dIndex, 0);
    EXPECT_EQ(w->FloatAnimation3->Tag, 99);
}

TEST_F(PagesTest, TenPagesNeverHoldMoreThanTwentyPhotosAndCountInTheCaption)
{
    // What is left of each page the moment it ends.
    std::vector<int> leftAtPageEnd;
    std::vector<QString> captions;
    // The window's own handler is kept and called first, so the counts below are taken after it
    // has cleaned up. Replacing it outright would stop the pages from ending.
    const TNotifyEvent pageEnd = w->FloatAnimation2->OnFinish;
    w->FloatAnimation2->OnFinish = [&](TComponent *s) {
        pageEnd(s);
        leftAtPageEnd.push_back(clones() + int(w->FDisplayImageArray.size() + w->FDisposeImageArray.size()));
        captions.push_back(w->Caption);
    };
    launch();
    int peak = 0;
    // The frame limit, 600 s at 60 frames a second, ends the loop if a page gets stuck; the size
    // check after it then reports that.
    for (int f = 0; f < 600 * 60 && leftAtPageEnd.size() < 10; ++f) {
        programClock().advanceFrames(1);
        peak = std::max(peak, clones());
    }
    ASSERT_EQ(leftAtPageEnd.size(), 10u);
    EXPECT_EQ(leftAtPageEnd, std::vector<int>(10, 0));
    EXPECT_EQ(captions, (std::vector<QString>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
    EXPECT_EQ(peak, 20);
    // The next page starts again with Image3d0 at the top-left.
    ASSERT_TRUE(runUntil([&] { return !w->FDisplayImageArray.empty(); }, 2));
    EXPECT_EQ(w->FDisplayImageArray[0]->Name, "Image3d0");
    EXPECT_EQ(w->FDisplayImageArray[0]->Position.Y, -5);
}

TEST_F(PagesTest, AClosedWindowFinishesItsTourAndThePageEndsWhileHidden)
{
    launch();
    // 104 is the third leg, so the window is closed in the middle of the tour.
    ASSERT_TRUE(runUntil([&] { return w->FloatAnimation3->Tag == 104; }, 60));
    w->FormKeyDown(vkEscape);
    EXPECT_FALSE(w->Visible());
    // Five legs of 2 s and the plunge are left at most, a little over 11 s, so 20 s are enough.
    programClock().advance(20000);
    EXPECT_EQ(w->Caption, "1");
    EXPECT_EQ(clones(), 0);
    EXPECT_TRUE(w->FDisplayImageArray.empty());
    // The next launch starts a new page.
    launch();
    programClock().advance(1000);
    ASSERT_FALSE(w->FDisplayImageArray.empty());
    EXPECT_EQ(w->FDisplayImageArray[0]->Name, "Image3d0");
}

TEST_F(PagesTest, TheTourWaitsForASlideQueuedBeforeAClose)
{
    launch();
    // Stops as soon as the twentieth photo is made, without waiting for the queue as the other
    // tests do.
    ASSERT_TRUE(runUntil([&] { return w->FImage3dIndex == 20; }, 40));
    w->FormMouseDown(Qt::LeftButton, Qt::LeftButton, 1, 1); // the twentieth is still queued
    ASSERT_EQ(w->FQueueImageArray.size(), 1u);
    programClock().advance(10000);
    // Ten seconds would cover many ticks, but while the window is hidden the queued slide does not
    // start, and the tour must not begin without it.
    EXPECT_EQ(w->FloatAnimation3->Tag, 99);
    launch();
    ASSERT_TRUE(runUntil([&] { return w->FloatAnimation3->Tag >= 100; }, 10));
    EXPECT_TRUE(w->FQueueImageArray.empty());
    // Ended slides put their photos on this list, so 20 here shows that the late one has slid in
    // too.
    EXPECT_EQ(w->FDisposeImageArray.size(), 20u);
}

TEST_F(PagesTest, AnEmptyPhotoListRunsThroughEmptyPages)
{
    // Pages must still end and be counted when no photo can be made; a tour that waited for twenty
    // photos would never reach the second caption.
    opts.photos.clear();
    launch();
    ASSERT_TRUE(runUntil([&] { return w->Caption == "2"; }, 120));
    EXPECT_EQ(clones(), 0);
    EXPECT_TRUE(w->FDisposeImageArray.empty());
}
