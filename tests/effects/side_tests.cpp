// The side view: the default view of the camera rig, the right-button drag and
// its ends, the wheel, input that must not close the window, and the cards'
// flight.
#include "EffectTest.h"
#include "effects/framework/Launcher.h"
#include "effects/framework/PlainShowOptions.h"
#include "effects/side/Unit7.h"
#include "platform/clock/ProgramClock.h"
#include "platform/scene/Keys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace orb;
using namespace orb::test;

namespace {

constexpr Qt::MouseButtons kNone = Qt::NoButton;
constexpr Qt::MouseButtons kRight = Qt::RightButton;
constexpr Qt::MouseButtons kLeft = Qt::LeftButton;

void expectNear(const QVector3D &got, const QVector3D &want, float tol = 1e-3f)
{
    EXPECT_NEAR(got.x(), want.x(), tol);
    EXPECT_NEAR(got.y(), want.y(), tol);
    EXPECT_NEAR(got.z(), want.z(), tol);
}

class SideTest : public EffectTest<TForm7> {
protected:
    void SetUp() override
    {
        setUpEffect(11, 4, [](int i) { return QSize(40 + 4 * i, 30); });
    }

    TDummy *pan() const { return w->Viewport3D1->DesignPanPivot(); }
    TDummy *tilt() const { return w->Viewport3D1->DesignTiltPivot(); }
    TCamera *camera() const { return w->Viewport3D1->DesignCamera(); }
    float tiltAngle() const { return tilt()->RotationAngle.X(); }
    float panAngle() const { return pan()->RotationAngle.Y(); }
};

} // namespace

TEST_F(SideTest, DefaultViewLooksDownOntoTheCardsFromAbove)
{
    launch();
    EXPECT_TRUE(w->Visible());
    EXPECT_TRUE(w->Timer1->Enabled());
    EXPECT_EQ(w->Viewport3D1->CurrentCamera(), camera());
    EXPECT_EQ(camera()->Target.get(), w->Dummy1);
    EXPECT_EQ(camera()->AngleOfView, 50);
    EXPECT_EQ(camera()->Position, (TPoint3D{0, 0, -28}));
    EXPECT_EQ(tiltAngle(), 270);
    EXPECT_EQ(panAngle(), 0);
    // Tilted 270 degrees about X, the camera 28 units behind the pivots ends
    // up 28 units above the origin (Y grows downwards), aiming at Dummy1.
    expectNear(camera()->AbsolutePosition(), {0, -28, 0});
    expectNear(w->Dummy1->AbsolutePosition(), {0, 0, 10});
    const QVector3D inView = camera()->ViewMatrix().map(w->Dummy1->AbsolutePosition());
    EXPECT_NEAR(inView.x(), 0, 1e-4);
    EXPECT_NEAR(inView.y(), 0, 1e-4);
    EXPECT_LT(inView.z(), 0);
    ASSERT_EQ(w->Labels.size(), 1u);
    EXPECT_EQ(w->Labels[0].text, QStringLiteral("Right click and mouse move to rotate view"));
    EXPECT_EQ(w->Labels[0].rect, QRectF(8, 8, 250, 17));
}

TEST_F(SideTest, RightDragTurnsByThePointersTravelAndBackRestoresTheAngles)
{
    launch();
    w->FormMouseDown(Qt::RightButton, kRight, 100, 200);
    EXPECT_EQ(w->RotAng.X, 270 + 200);
    EXPECT_EQ(w->RotAng.Y, 0 - 100);
    w->MouseMove(kRight, 150, 260);
    EXPECT_EQ(tiltAngle(), 210); // 60 px down: 60 degrees off the tilt
    EXPECT_EQ(panAngle(), 50);   // 50 px right: 50 degrees of pan
    w->MouseMove(kRight, 100, 200);
    EXPECT_EQ(tiltAngle(), 270);
    EXPECT_EQ(panAngle(), 0);
    expectNear(camera()->AbsolutePosition(), {0, -28, 0});

    // Fractions of a logical pixel count as they are.
    w->MouseMove(kRight, 100.5f, 200);
    EXPECT_FLOAT_EQ(panAngle(), 0.5f);
}

TEST_F(SideTest, LeftPressDuringADragTakesTheAnglesAgain)
{
    launch();
    w->FormMouseDown(Qt::RightButton, kRight, 100, 200);
    w->MouseMove(kRight, 130, 200);
    ASSERT_EQ(panAngle(), 30);
    w->FormMouseDown(Qt::LeftButton, kRight | kLeft, 130, 200);
    EXPECT_EQ(w->RotAng.Y, 30 - 130);
    w->MouseMove(kRight | kLeft, 140, 200);
    EXPECT_EQ(panAngle(), 40);
}

TEST_F(SideTest, MovesThatAreNotARightDragDoNothing)
{
    struct Case {
        const char *what;
        std::function<void(TForm7 &)> before;
        Qt::MouseButtons held;
    };
    const std::vector<Case> cases = {
        {"left press, left held", [](TForm7 &f) { f.FormMouseDown(Qt::LeftButton, kLeft, 100, 200); }, kLeft},
        {"no press, nothing held", [](TForm7 &) {}, kNone},
        // The right button went down outside this window.
        {"no press, right held", [](TForm7 &) {}, kRight},
        {"left press, right held", [](TForm7 &f) { f.FormMouseDown(Qt::LeftButton, kLeft, 100, 200); }, kRight},
        {"right press then release",
         [](TForm7 &f) {
             f.FormMouseDown(Qt::RightButton, kRight, 100, 200);
             f.MouseUp(Qt::RightButton, kNone, 100, 200);
         },
         kRight},
        // Released outside the window: the first move without it ends the drag.
        {"right press, release unseen",
         [](TForm7 &f) {
             f.FormMouseDown(Qt::RightButton, kRight, 100, 200);
             f.MouseMove(kNone, 100, 200);
         },
         kRight},
        {"right press, hidden",
         [](TForm7 &f) {
             f.FormMouseDown(Qt::RightButton, kRight, 100, 200);
             f.FormKeyDown(vkEscape);
         },
         kRight},
        // A relaunch with the button still down must not jump the view.
        {"right press, relaunched",
         [](TForm7 &f) {
             f.FormMouseDown(Qt::RightButton, kRight, 100, 200);
             f.FormKeyDown(vkEscape);
             RunLauncher(f, TAlphaColors::Royalblue, TAlphaColors::Turquoise);
         },
         kRight},
        {"right press, default view",
         [](TForm7 &f) {
             f.FormMouseDown(Qt::RightButton, kRight, 100, 200);
             f.SetDefaultView();
         },
         kRight},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        w->SetDefaultView();
        launch();
        c.before(*w);
        EXPECT_FALSE(w->Dragging());
        w->MouseMove(c.held, 400, 50);
        EXPECT_EQ(tiltAngle(), 270);
        EXPECT_EQ(panAngle(), 0);
        expectNear(camera()->AbsolutePosition(), {0, -28, 0});
        w->FormKeyDown(vkEscape);
    }
}

TEST_F(SideTest, ReleasingAnotherButtonKeepsTheDrag)
{
    launch();
    w->FormMouseDown(Qt::RightButton, kRight, 100, 200);
    w->FormMouseDown(Qt::LeftButton, kRight | kLeft, 100, 200);
    w->MouseUp(Qt::LeftButton, kRight, 100, 200);
    EXPECT_TRUE(w->Dragging());
    w->MouseMove(kRight, 110, 200);
    EXPECT_EQ(panAngle(), 10);
}

TEST_F(SideTest, WheelMovesTheCameraAlongItsLineByDeltaOverThirty)
{
    struct Case {
        std::vector<int> deltas;
        float z;
    };
    const std::vector<Case> cases = {
        {{120}, -24},   // one notch forward: 4 units nearer
        {{-120}, -32},  // one notch back
        {{15}, -27.5f}, // a fine step: divided in floating point
        {{-15}, -28.5f}, {{1}, -28 + 1.0f / 30}, {{15, 15, -15}, -27.5f}, {{840}, 0}, // onto the pivots' centre
        {{1200}, 12},                                                                 // through to the other side
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.deltas));
        w->SetDefaultView();
        for (int d : c.deltas)
            w->MouseWheel(d);
        EXPECT_NEAR(camera()->Position.Z, c.z, 1e-5);
        EXPECT_EQ(camera()->Position.X, 0);
        EXPECT_EQ(camera()->Position.Y, 0);
    }
    // Past the centre it still aims at Dummy1.
    expectNear(camera()->AbsolutePosition(), {0, 12, 0});
    const QVector3D inView = camera()->ViewMatrix().map(w->Dummy1->AbsolutePosition());
    EXPECT_NEAR(inView.x(), 0, 1e-4);
    EXPECT_NEAR(inView.y(), 0, 1e-4);
    EXPECT_LT(inView.z(), 0);
    // The next launch puts it back.
    launch();
    EXPECT_EQ(camera()->Position.Z, -28);
}

TEST_F(SideTest, ClicksNeverCloseEscDoes)
{
    launch();
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        w->FormMouseDown(b, b, 10, 10);
        w->MouseUp(b, kNone, 10, 10);
        EXPECT_TRUE(w->Visible());
        EXPECT_TRUE(w->Timer1->Enabled());
    }
    w->FormKeyDown('A');
    EXPECT_TRUE(w->Visible());
    w->FormKeyDown(vkEscape);
    EXPECT_FALSE(w->Visible());
    EXPECT_FALSE(w->Timer1->Enabled());
}

TEST_F(SideTest, CardsAppearInTheirPlaneThenFlyInFromZ20Tumbling)
{
    launch();
    programClock().advance(1000); // first tick: the first card
    ASSERT_EQ(w->FDisplayImageArray.size(), 1u);
    TImage3D *card = w->FDisplayImageArray[0];
    EXPECT_TRUE(card->Visible);
    EXPECT_EQ(card->Scale, (TPoint3D{1, 1, 1}));
    EXPECT_EQ(card->Position.Z, 0);
    EXPECT_EQ(card->RotationAngle.X(), 0);
    TFloatAnimation *flight = TForm7::FirstFloatAnimation(card, 0);
    ASSERT_NE(flight, nullptr);
    EXPECT_FALSE(flight->Running());

    // The draws of the tick in order: interval, interpolation, rotation,
    // tumble step, X, Y.
    RandomSeed(11);
    const int interval = Random(300) + 500;
    const auto interpolation = TInterpolationType(Random(10));
    const float rotZ = float(Random(90) - 45);
    const float step = float(Random(20) - 10) / 5;
    const float x = float(Random(12) - 6);
    const float y = float(Random(5)) - 2.5f;
    EXPECT_EQ(w->Timer1->Interval(), interval);
    EXPECT_EQ(flight->Interpolation, interpolation);
    EXPECT_EQ(card->RotationAngle.Z(), TRotation::normalize(rotZ));
    EXPECT_EQ(flight->TagFloat, step);
    EXPECT_EQ(card->Position.X, x);
    EXPECT_EQ(card->Position.Y, y);

    programClock().advance(interval); // next tick: the flight starts at Z 20
    EXPECT_TRUE(flight->Running());
    EXPECT_EQ(card->Position.Z, 20);
    programClock().advance(3100);
    EXPECT_FALSE(flight->Running());
    EXPECT_EQ(card->Position.Z, 0);
    EXPECT_EQ(card->Position.X, x);
    EXPECT_EQ(card->Position.Y, y);
    const float rested = card->RotationAngle.X();
    if (step != 0) {
        // One step per frame of the flight: 3 s at 60 frames a second.
        bool matched = false;
        for (int n = 178; n <= 183; ++n)
            matched |= std::abs(TRotation::normalize(n * step) - rested) < 1e-2f;
        EXPECT_TRUE(matched) << rested;
    }
    programClock().advance(2000);
    EXPECT_EQ(card->RotationAngle.X(), rested); // at rest it no longer tumbles
}

TEST_F(SideTest, ThirtyNewestCardsStay)
{
    launch();
    programClock().advance(1000);
    TImage3D *first = w->FDisplayImageArray.front();
    for (int i = 0; i < 29; ++i)
        w->Timer1Timer();
    ASSERT_EQ(w->FDisplayImageArray.size(), 30u);
    EXPECT_EQ(w->FDisplayImageArray.front(), first);
    w->Timer1Timer();
    EXPECT_EQ(w->FDisplayImageArray.size(), 30u);
    EXPECT_NE(w->FDisplayImageArray.front(), first);
    EXPECT_EQ(w->FImage3dIndex, 31);
}
