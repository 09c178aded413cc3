// Frames of every shape show the whole scene: 16:9 and wider frames keep the
// camera's vertical angle of view exactly; narrower ones (16:10, 4:3, 5:4)
// show across what a 16:9 frame shows and see more above and below.
#include "RenderTestScene.h"
#include "platform/render/DrawList.h"

#include <QVector4D>

#include <cstring>

using namespace orb;
using namespace orb::test;

namespace {

struct Shape {
    const char *name;
    QSize size;
    float aspect() const { return float(size.width()) / float(size.height()); }
};

// Normalised device coordinates of a world point (-1..1 across the frame).
QVector3D Ndc(const QMatrix4x4 &viewProjection, const QVector3D &world)
{
    return (viewProjection * QVector4D(world, 1)).toVector3DAffine();
}

// The half width and half height at depth `depth` of what a 16:9 frame shows
// for a vertical angle of view in degrees.
QSizeF SixteenByNineHalfView(float angleOfView, float depth)
{
    const double halfHeight = depth * std::tan(double(angleOfView) * M_PI / 360.0);
    return {halfHeight * 16.0 / 9.0, halfHeight};
}

// A camera like the effects': at (0, 0, -900) looking towards +Z, 50 degrees.
struct EffectCamera : TestScene {
    explicit EffectCamera(TAlphaColor background = 0xFF000000) : TestScene(background)
    {
        camera->Position = {0, 0, -900};
        camera->AngleOfView = 50;
    }
    QMatrix4x4 viewProjection(QSize size) const
    {
        return DrawList::projectionMatrix(camera->AngleOfView, float(size.width()) / float(size.height())) *
               camera->ViewMatrix();
    }
};

} // namespace

TEST(ScreenShape, SixteenByNineAndWiderKeepTheCamerasVerticalAngleBitForBit)
{
    const Shape shapes[] = {{"16:9 1920x1080", {1920, 1080}}, {"16:9 1280x720", {1280, 720}},
                            {"16:9 640x360", {640, 360}},     {"21:9 2560x1080", {2560, 1080}},
                            {"32:9 3840x1080", {3840, 1080}}, {"2:1 400x200", {400, 200}}};
    for (const Shape &s : shapes)
        for (float angle : {45.0f, 50.0f, 60.0f}) {
            SCOPED_TRACE(testing::Message() << s.name << " at " << angle << " degrees");
            QMatrix4x4 plain;
            plain.perspective(angle, s.aspect(), DrawList::NearPlane, DrawList::FarPlane);
            const QMatrix4x4 got = DrawList::projectionMatrix(angle, s.aspect());
            EXPECT_EQ(std::memcmp(got.constData(), plain.constData(), sizeof(float) * 16), 0);
            EXPECT_EQ(DrawList::shownAngleOfView(angle, s.aspect()), angle);
        }
}

TEST(ScreenShape, NarrowerFramesShowTheSixteenByNineWidthAtTheSceneOrigin)
{
    EffectCamera scene;
    const QSizeF half = SixteenByNineHalfView(scene.camera->AngleOfView, 900);
    const Shape shapes[] = {{"16:10", {1920, 1200}},   {"4:3", {1600, 1200}}, {"5:4", {1280, 1024}},
                            {"4:3 small", {320, 240}}, {"1:1", {600, 600}},   {"9:16", {1080, 1920}}};
    for (const Shape &s : shapes) {
        SCOPED_TRACE(s.name);
        const QMatrix4x4 vp = scene.viewProjection(s.size);
        // The 16:9 frame's left and right edges at the origin's depth are this
        // frame's left and right edges.
        EXPECT_NEAR(Ndc(vp, {float(-half.width()), 0, 0}).x(), -1.0f, 1e-4f);
        EXPECT_NEAR(Ndc(vp, {float(half.width()), 0, 0}).x(), 1.0f, 1e-4f);
        // Its top and bottom lie inside, by the ratio of the two shapes.
        const float topAndBottom = s.aspect() / (16.0f / 9.0f);
        EXPECT_NEAR(Ndc(vp, {0, float(-half.height()), 0}).y(), topAndBottom, 1e-4f);
        EXPECT_NEAR(Ndc(vp, {0, float(half.height()), 0}).y(), -topAndBottom, 1e-4f);
        // The angle says the same.
        const double shown = DrawList::shownAngleOfView(scene.camera->AngleOfView, s.aspect());
        EXPECT_NEAR(std::tan(shown * M_PI / 360.0) * s.aspect(), half.width() / 900, 1e-5);
    }
}

TEST(ScreenShape, TheWidenedAngleStopsShortOfAHalfTurn)
{
    // A tall, narrow frame would ask for more than 180 degrees.
    EXPECT_EQ(DrawList::shownAngleOfView(150, 0.05f), 179.0f);
    EXPECT_FALSE(DrawList::projectionMatrix(150, 0.05f).isIdentity());
    // No usable aspect counts as a square frame.
    EXPECT_EQ(DrawList::shownAngleOfView(50, 0), DrawList::shownAngleOfView(50, 1));
}

// Two small squares just inside the left and right edges of what a 16:9 frame
// shows at the origin, and one just inside its top edge: a frame of every
// shape shows all three where the pinhole of its shape puts them.
TEST(ScreenShape, RenderedFramesOfEveryShapeShowTheSixteenByNineSides)
{
    EffectCamera scene;
    const QSizeF half = SixteenByNineHalfView(scene.camera->AngleOfView, 900);
    const float side = float(half.height()) * 0.1f; // 5 % of the 16:9 height
    const float inset = side * 0.6f;
    scene.AddPlane(nullptr, {float(-half.width()) + inset, 0, 0}, side, side, SolidImage(4, 4, kGreen));
    scene.AddPlane(nullptr, {float(half.width()) - inset, 0, 0}, side, side, SolidImage(4, 4, kBlue));
    scene.AddPlane(nullptr, {0, float(-half.height()) + inset, 0}, side, side, SolidImage(4, 4, kRed));

    const Shape shapes[] = {
        {"16:9", {320, 180}}, {"21:9", {420, 180}}, {"16:10", {320, 200}}, {"4:3", {320, 240}}, {"5:4", {320, 256}}};
    for (const Shape &s : shapes) {
        SCOPED_TRACE(s.name);
        const QImage frame = Render(scene.viewport, s.size);
        ASSERT_FALSE(frame.isNull());
        auto where = [&](float x, float y) {
            return ProjectPoint({x, y, 0}, {0, 0, -900}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, scene.camera->AngleOfView,
                                s.size);
        };
        auto at = [&](float x, float y) { return PixelAt(frame, where(x, y)); };
        const QPointF left = where(float(-half.width()) + inset, 0);
        ASSERT_GE(left.x(), 0);
        EXPECT_TRUE(ColourNear(at(float(-half.width()) + inset, 0), kGreen, 3));
        EXPECT_TRUE(ColourNear(at(float(half.width()) - inset, 0), kBlue, 3));
        EXPECT_TRUE(ColourNear(at(0, float(-half.height()) + inset), kRed, 3));
        // Up to 16:9 the green square reaches to within a few pixels of the
        // frame's left edge; a wider frame shows more beside it.
        if (s.aspect() <= 16.0f / 9.0f)
            EXPECT_LT(left.x(), s.size.width() * 0.05);
        else
            EXPECT_GT(left.x(), s.size.width() * 0.1);
    }
}
