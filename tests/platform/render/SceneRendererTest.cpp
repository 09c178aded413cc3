// What a rendered frame shows: placement, orientation, wrap modes, blending,
// what is left out, and the background.
#include "RenderTestScene.h"
#include "platform/render/OffscreenRender.h"

#include <QDir>

using namespace orb;
using namespace orb::test;

namespace {

const QSize kFrame(320, 240);

// ---- placement and orientation ----------------------------------------------

struct PlacementCase {
    const char *name;
    // camera
    TPoint3D cameraPosition;
    float cameraTurnY;   // RotationAngle.Y
    bool cameraAtTarget; // looks at a dummy at the origin instead
    float angleOfView;
    // a dummy carrying the plane
    TPoint3D parentPosition;
    float parentScale;
    // the plane (4 x 2) inside it
    TPoint3D planePosition;
    float planeTurnY;
    // Worked out by hand: the camera's right, down and forward in the world, and
    // the plane's centre and its full width and height as world vectors (local
    // +X and +Y, scaled).
    QVector3D camRight, camDown, camForward;
    QVector3D centre, across, downward;
};

void PrintTo(const PlacementCase &c, std::ostream *os)
{
    *os << c.name;
}

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, MarkedPictureIsUprightUnmirroredWhereTheProjectionPutsIt)
{
    const PlacementCase &c = GetParam();
    TestScene scene(0xFF202020);
    scene.camera->Position = c.cameraPosition;
    scene.camera->RotationAngle.setY(c.cameraTurnY);
    scene.camera->AngleOfView = c.angleOfView;
    if (c.cameraAtTarget) {
        auto *target = new TDummy(&scene.viewport);
        target->SetParent(&scene.viewport);
        scene.camera->Target = target;
    }
    auto *parent = new TDummy(&scene.viewport);
    parent->SetParent(&scene.viewport);
    parent->Position = c.parentPosition;
    parent->Scale = {c.parentScale, c.parentScale, c.parentScale};
    TImage3D *plane = scene.AddPlane(parent, c.planePosition, 4, 2, MarkedImage());
    plane->WrapMode = TImageWrapMode::Stretch;
    plane->RotationAngle.setY(c.planeTurnY);

    const QImage frame = Render(scene.viewport);
    ASSERT_FALSE(frame.isNull());
    const QVector3D eye(c.cameraPosition.X, c.cameraPosition.Y, c.cameraPosition.Z);
    auto at = [&](float u, float v) {
        const QVector3D p = c.centre + (u - 0.5f) * c.across + (v - 0.5f) * c.downward;
        return PixelAt(frame, ProjectPoint(p, eye, c.camRight, c.camDown, c.camForward, c.angleOfView, kFrame));
    };
    struct Probe {
        float u, v;
        QRgb colour;
    };
    const Probe probes[] = {
        {0.25f, 0.25f, kRed},     {0.75f, 0.25f, kGreen},    {0.25f, 0.75f, kBlue},    {0.75f, 0.75f, kBlue},
        {0.1f, 0.1f, kRed},       {0.9f, 0.1f, kGreen},      {0.5f, 0.9f, kBlue},      {-0.1f, 0.5f, 0xFF202020},
        {1.1f, 0.5f, 0xFF202020}, {0.5f, -0.2f, 0xFF202020}, {0.5f, 1.2f, 0xFF202020},
    };
    for (const Probe &p : probes)
        EXPECT_TRUE(ColourNear(at(p.u, p.v), p.colour, 8)) << "at u=" << p.u << " v=" << p.v;
}

INSTANTIATE_TEST_SUITE_P(Frames, Placement,
                         ::testing::Values(
                             // Straight ahead, off-centre.
                             PlacementCase{"offCentre",
                                           {0, 0, -10},
                                           0,
                                           false,
                                           60,
                                           {0, 0, 0},
                                           1,
                                           {2, 1, 0},
                                           0,
                                           {1, 0, 0},
                                           {0, 1, 0},
                                           {0, 0, 1},
                                           {2, 1, 0},
                                           {4, 0, 0},
                                           {0, 2, 0}},
                             // A narrow angle of view magnifies; the camera itself is off the axis.
                             PlacementCase{"narrowLens",
                                           {-1, 0.5f, -20},
                                           0,
                                           false,
                                           20,
                                           {0, 0, 0},
                                           1,
                                           {-1.5f, 0, 0},
                                           0,
                                           {1, 0, 0},
                                           {0, 1, 0},
                                           {0, 0, 1},
                                           {-1.5f, 0, 0},
                                           {4, 0, 0},
                                           {0, 2, 0}},
                             // Carried by a moved and scaled parent.
                             PlacementCase{"scaledParent",
                                           {0, 0, -10},
                                           0,
                                           false,
                                           60,
                                           {-1, 1, 5},
                                           1.5f,
                                           {1, -1, 0},
                                           0,
                                           {1, 0, 0},
                                           {0, 1, 0},
                                           {0, 0, 1},
                                           {0.5f, -0.5f, 5},
                                           {6, 0, 0},
                                           {0, 3, 0}},
                             // A camera turned round at +Z sees the plane's back: mirrored, still upright.
                             PlacementCase{"backFace",
                                           {0, 0, 10},
                                           180,
                                           false,
                                           60,
                                           {0, 0, 0},
                                           1,
                                           {0, 0, 0},
                                           0,
                                           {-1, 0, 0},
                                           {0, 1, 0},
                                           {0, 0, -1},
                                           {0, 0, 0},
                                           {4, 0, 0},
                                           {0, 2, 0}},
                             // A camera at +X aimed at the origin by its target; the plane turned to face it
                             // (a turn of 270 about Y takes local +X to world +Z, the camera's right).
                             PlacementCase{"targetCamera",
                                           {10, 0, 0},
                                           0,
                                           true,
                                           60,
                                           {0, 0, 0},
                                           1,
                                           {0, 0, 0},
                                           270,
                                           {0, 0, 1},
                                           {0, 1, 0},
                                           {-1, 0, 0},
                                           {0, 0, 0},
                                           {0, 0, 4},
                                           {0, 2, 0}}),
                         [](const ::testing::TestParamInfo<PlacementCase> &info) {
                             return std::string(info.param.name);
                         });

// ---- wrap modes ---------------------------------------------------------------

struct WrapCase {
    const char *name;
    int imageWidth, imageHeight;
    TImageWrapMode mode;
    float u, v;   // probe inside the 4 x 4 plane
    bool picture; // the picture's colour there, else the background
};

void PrintTo(const WrapCase &c, std::ostream *os)
{
    *os << c.name;
}

class Wrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(Wrap, FitLetterboxesAndStretchFills)
{
    const WrapCase &c = GetParam();
    TestScene scene(0xFF000000);
    TImage3D *plane = scene.AddPlane(nullptr, {0, 0, 0}, 4, 4, SolidImage(c.imageWidth, c.imageHeight, kGreen));
    plane->WrapMode = c.mode;
    const QImage frame = Render(scene.viewport);
    ASSERT_FALSE(frame.isNull());
    const QRgb got = PixelAt(frame, scene.Project({(c.u - 0.5f) * 4, (c.v - 0.5f) * 4, 0}, kFrame));
    EXPECT_TRUE(ColourNear(got, c.picture ? kGreen : 0xFF000000, 8));
}

INSTANTIATE_TEST_SUITE_P(Frames, Wrap,
                         ::testing::Values(
                             // A 2:1 picture in a square plane covers the middle half of its height.
                             WrapCase{"wideFitAbove", 64, 32, TImageWrapMode::Fit, 0.5f, 0.15f, false},
                             WrapCase{"wideFitBelow", 64, 32, TImageWrapMode::Fit, 0.5f, 0.85f, false},
                             WrapCase{"wideFitMiddle", 64, 32, TImageWrapMode::Fit, 0.5f, 0.5f, true},
                             WrapCase{"wideFitFullWidth", 64, 32, TImageWrapMode::Fit, 0.05f, 0.5f, true},
                             WrapCase{"wideStretchAbove", 64, 32, TImageWrapMode::Stretch, 0.5f, 0.15f, true},
                             WrapCase{"wideStretchBelow", 64, 32, TImageWrapMode::Stretch, 0.5f, 0.85f, true},
                             // A 1:2 picture leaves bands left and right instead.
                             WrapCase{"tallFitLeft", 32, 64, TImageWrapMode::Fit, 0.15f, 0.5f, false},
                             WrapCase{"tallFitRight", 32, 64, TImageWrapMode::Fit, 0.85f, 0.5f, false},
                             WrapCase{"tallFitFullHeight", 32, 64, TImageWrapMode::Fit, 0.5f, 0.05f, true},
                             WrapCase{"tallStretchLeft", 32, 64, TImageWrapMode::Stretch, 0.15f, 0.5f, true}),
                         [](const ::testing::TestParamInfo<WrapCase> &info) { return std::string(info.param.name); });

// ---- blending and order -------------------------------------------------------

struct Layer {
    float z;
    QRgb colour; // of the bitmap (ARGB, may carry alpha)
    float opacity;
    float parentOpacity;
};

struct BlendCase {
    const char *name;
    std::vector<Layer> layers; // in tree order; each a 6 x 6 plane centred on the axis
    QRgb expected;             // at the centre, over a black background
};

void PrintTo(const BlendCase &c, std::ostream *os)
{
    *os << c.name;
}

class Blend : public ::testing::TestWithParam<BlendCase> {};

TEST_P(Blend, CentrePixelIsTheComposite)
{
    const BlendCase &c = GetParam();
    TestScene scene(0xFF000000);
    for (const Layer &layer : c.layers) {
        auto *holder = new TDummy(&scene.viewport);
        holder->SetParent(&scene.viewport);
        holder->Opacity = layer.parentOpacity;
        const bool alpha = qAlpha(layer.colour) != 0xFF;
        TImage3D *plane =
            scene.AddPlane(holder, {0, 0, layer.z}, 6, 6,
                           SolidImage(16, 16, layer.colour, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32));
        plane->Opacity = layer.opacity;
    }
    const QImage frame = Render(scene.viewport);
    ASSERT_FALSE(frame.isNull());
    EXPECT_TRUE(ColourNear(frame.pixel(kFrame.width() / 2, kFrame.height() / 2), c.expected, 3));
}

INSTANTIATE_TEST_SUITE_P(
    Frames, Blend,
    ::testing::Values(
        // Half green over opaque red.
        BlendCase{"halfOverOpaque", {{5, kRed, 1, 1}, {0, kGreen, 0.5f, 1}}, qRgb(128, 128, 0)},
        // The same with the translucent plane first in the tree.
        BlendCase{"halfOverOpaqueTreeOrderReversed", {{0, kGreen, 0.5f, 1}, {5, kRed, 1, 1}}, qRgb(128, 128, 0)},
        // Two translucent planes, the near one first in the tree: drawn far first,
        // red over black then blue over that. Near first would give (128, 0, 64).
        BlendCase{"translucentBackToFront", {{0, kBlue, 0.5f, 1}, {5, kRed, 0.5f, 1}}, qRgb(64, 0, 128)},
        // An opaque plane hides a translucent one behind it, whatever the tree order.
        BlendCase{"opaqueHidesTranslucentBehind", {{0, kGreen, 1, 1}, {5, kRed, 0.5f, 1}}, kGreen},
        // Opacity comes down from the parent.
        BlendCase{"parentOpacity", {{5, kRed, 1, 1}, {0, kGreen, 1, 0.5f}}, qRgb(128, 128, 0)},
        // A bitmap's own alpha blends like opacity, and multiplies with it.
        BlendCase{"bitmapAlpha", {{5, kBlue, 1, 1}, {0, qRgba(255, 0, 0, 128), 1, 1}}, qRgb(128, 0, 127)},
        BlendCase{
            "bitmapAlphaTimesOpacity", {{5, kBlue, 1, 1}, {0, qRgba(255, 0, 0, 128), 0.5f, 1}}, qRgb(64, 0, 191)}),
    [](const ::testing::TestParamInfo<BlendCase> &info) { return std::string(info.param.name); });

// ---- what is left out -----------------------------------------------------------

struct HiddenCase {
    const char *name;
    void (*change)(TestScene &scene, TDummy *parent, TImage3D *plane);
    bool drawn;
};

void PrintTo(const HiddenCase &c, std::ostream *os)
{
    *os << c.name;
}

class Hidden : public ::testing::TestWithParam<HiddenCase> {};

TEST_P(Hidden, PlaneShowsOnlyWhenItShould)
{
    const HiddenCase &c = GetParam();
    TestScene scene(0xFF000080);
    auto *parent = new TDummy(&scene.viewport);
    parent->SetParent(&scene.viewport);
    TImage3D *plane = scene.AddPlane(parent, {0, 0, 0}, 6, 6, SolidImage(16, 16, kRed));
    c.change(scene, parent, plane);
    const QImage frame = Render(scene.viewport);
    ASSERT_FALSE(frame.isNull());
    EXPECT_TRUE(ColourNear(frame.pixel(kFrame.width() / 2, kFrame.height() / 2), c.drawn ? kRed : 0xFF000080, 3));
}

INSTANTIATE_TEST_SUITE_P(
    Frames, Hidden,
    ::testing::Values(
        HiddenCase{"asBuilt", [](TestScene &, TDummy *, TImage3D *) {}, true},
        HiddenCase{"behindTheCamera", [](TestScene &, TDummy *, TImage3D *p) { p->Position.Z = -15; }, false},
        HiddenCase{"behindTheCameraLargePlane",
                   [](TestScene &, TDummy *, TImage3D *p) {
                       p->Position.Z = -12;
                       p->Width = p->Height = 200;
                   },
                   false},
        HiddenCase{"invisible", [](TestScene &, TDummy *, TImage3D *p) { p->Visible = false; }, false},
        HiddenCase{"invisibleParent", [](TestScene &, TDummy *d, TImage3D *) { d->Visible = false; }, false},
        HiddenCase{"transparent", [](TestScene &, TDummy *, TImage3D *p) { p->Opacity = 0; }, false},
        HiddenCase{"emptyBitmap", [](TestScene &, TDummy *, TImage3D *p) { p->Bitmap = TBitmap(); }, false},
        HiddenCase{"noWidth", [](TestScene &, TDummy *, TImage3D *p) { p->Width = 0; }, false},
        // The design camera (at z = -20 on the rig) is used when asked for.
        HiddenCase{"designCamera", [](TestScene &s, TDummy *, TImage3D *) { s.viewport.UsingDesignCamera = true; },
                   true},
        // A camera that lost its object falls back to the design camera too.
        HiddenCase{"cameraGone", [](TestScene &s, TDummy *, TImage3D *) { delete s.camera; }, true}),
    [](const ::testing::TestParamInfo<HiddenCase> &info) { return std::string(info.param.name); });

// ---- background -----------------------------------------------------------------

TEST(Background, ViewportColourFillsAnEmptyFrame)
{
    for (const TAlphaColor colour : {0xFF336699u, 0xFFFFFFFFu, 0xFF000000u}) {
        TestScene scene(colour);
        const QImage frame = Render(scene.viewport, QSize(64, 48));
        ASSERT_FALSE(frame.isNull());
        for (const QPoint p : {QPoint(0, 0), QPoint(63, 0), QPoint(0, 47), QPoint(63, 47), QPoint(32, 24)})
            EXPECT_TRUE(ColourNear(frame.pixel(p), colour, 0)) << "at " << p.x() << "," << p.y();
    }
}

TEST(Background, FrameSizeIsTheRequestedOneAndTheViewportFollowsIt)
{
    TestScene scene;
    const QImage frame = Render(scene.viewport, QSize(123, 45));
    EXPECT_EQ(frame.size(), QSize(123, 45));
    EXPECT_EQ(scene.viewport.Width, 123);
    EXPECT_EQ(scene.viewport.Height, 45);
}

} // namespace

// ---- smoothed edges -------------------------------------------------------------

TEST(SmoothEdges, ATiltedEdgeShowsPixelsBetweenThePlaneAndTheGroundAndNothingElseChanges)
{
    // A red card turned about the view axis on blue: its edges cross pixel
    // rows at a slant, so plain drawing leaves steps.
    TestScene scene(0xFF0000FF);
    TImage3D *card = scene.AddPlane(nullptr, {0, 0, 0}, 8, 5, SolidImage(64, 40, kRed));
    card->RotationAngle.setZ(17);
    card->RotationAngle.setY(20);
    OffscreenRenderer plainRenderer(0), smoothRenderer(0);
    ASSERT_TRUE(plainRenderer.isValid());
    plainRenderer.setQuality({0, 1, 1, false, true});
    smoothRenderer.setQuality({0, 1, 1, true, true});
    const QImage plain = plainRenderer.render(scene.viewport, kFrame);
    const QImage smooth = smoothRenderer.render(scene.viewport, kFrame);
    ASSERT_FALSE(plain.isNull());
    ASSERT_FALSE(smooth.isNull());

    // A pixel is a mix when it holds both colours (premultiplied red over blue
    // adds up to full), with at least a fifth of each.
    auto mixes = [](QRgb p) {
        return qRed(p) >= 50 && qBlue(p) >= 50 && std::abs(qRed(p) + qBlue(p) - 255) <= 8 && qGreen(p) <= 4;
    };
    int plainMixes = 0, smoothMixes = 0, changedInside = 0, edgeRows = 0;
    for (int y = 0; y < kFrame.height(); ++y) {
        bool crossed = false;
        for (int x = 0; x < kFrame.width(); ++x) {
            plainMixes += mixes(plain.pixel(x, y));
            smoothMixes += mixes(smooth.pixel(x, y));
            crossed |= mixes(smooth.pixel(x, y));
            // The card's own pixels (red in the plain frame) stay as they were.
            if (ColourNear(plain.pixel(x, y), kRed, 0) && !ColourNear(smooth.pixel(x, y), kRed, 0))
                ++changedInside;
        }
        edgeRows += crossed;
    }
    EXPECT_EQ(plainMixes, 0);
    EXPECT_EQ(changedInside, 0);
    // Nearly every row the card spans meets an edge pixel between the two colours.
    EXPECT_GE(edgeRows, 60);
    EXPECT_GE(smoothMixes, 2 * edgeRows);
}

TEST(SmoothEdges, TheFadeReachesAWholePixelOutsideTheEdge)
{
    // The red card on blue again. Pixel centres outside a slanted edge lie at
    // every distance from it, so the share of red in the pixels beside it runs
    // from nearly all to nearly none: a fringe that stops short of a pixel out
    // cuts off the faint end and leaves a step there.
    TestScene scene(0xFF0000FF);
    TImage3D *card = scene.AddPlane(nullptr, {0, 0, 0}, 8, 5, SolidImage(64, 40, kRed));
    card->RotationAngle.setZ(17);
    card->RotationAngle.setY(20);
    OffscreenRenderer renderer(0);
    ASSERT_TRUE(renderer.isValid());
    renderer.setQuality({0, 1, 1, true, true});
    const QImage frame = renderer.render(scene.viewport, kFrame);
    ASSERT_FALSE(frame.isNull());
    // Mixes of red over blue (premultiplied: the two add up to full), by
    // thirds of red.
    int thirds[3] = {0, 0, 0};
    for (int y = 0; y < kFrame.height(); ++y)
        for (int x = 0; x < kFrame.width(); ++x) {
            const QRgb p = frame.pixel(x, y);
            if (qRed(p) >= 8 && qBlue(p) >= 8 && std::abs(qRed(p) + qBlue(p) - 255) <= 8 && qGreen(p) <= 4)
                ++thirds[std::min(2, qRed(p) * 3 / 256)];
        }
    const int mixes = thirds[0] + thirds[1] + thirds[2];
    EXPECT_GE(mixes, 120);
    for (int t = 0; t < 3; ++t)
        EXPECT_GE(thirds[t] * 5, mixes) << "third " << t << " of red: " << thirds[t] << " of " << mixes;
}

TEST(SmoothEdges, AnEdgeAgainstTheSameColourShowsNoSeam)
{
    // Red cards on red ground, tilted so their edges slant: one alone, two
    // whose edges meet (a tiled wall), and one half transparent. Smoothing
    // blends each edge with what lies beside it; beside the same colour that
    // must give that colour back, not a lighter or darker line.
    struct Case {
        const char *name;
        int cards;     // side by side, touching
        float opacity; // of each card
    };
    for (const Case c :
         {Case{"one card", 1, 1.0f}, Case{"two cards that meet", 2, 1.0f}, Case{"translucent card", 1, 0.5f}}) {
        TestScene scene(kRed);
        auto *tilt = new TDummy(&scene.viewport);
        tilt->SetParent(&scene.viewport);
        tilt->RotationAngle.setZ(17);
        tilt->RotationAngle.setY(20);
        for (int i = 0; i < c.cards; ++i) {
            TImage3D *card =
                scene.AddPlane(tilt, {float(i) * 4 - float(c.cards - 1) * 2, 0, 0}, 4, 5, SolidImage(40, 50, kRed));
            card->Opacity = c.opacity;
        }
        OffscreenRenderer renderer(0);
        ASSERT_TRUE(renderer.isValid());
        renderer.setQuality({0, 1, 1, true, true});
        const QImage frame = renderer.render(scene.viewport, kFrame);
        ASSERT_FALSE(frame.isNull());
        int off = 0;
        for (int y = 0; y < kFrame.height(); ++y)
            for (int x = 0; x < kFrame.width(); ++x)
                if (!ColourNear(frame.pixel(x, y), kRed, 2) && ++off <= 3)
                    ADD_FAILURE() << c.name << ": #" << std::hex << frame.pixel(x, y) << std::dec << " at " << x << ","
                                  << y;
        EXPECT_EQ(off, 0) << c.name;
    }
}
