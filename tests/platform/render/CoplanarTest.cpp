// Planes that lie in one plane: the later one in tree order is drawn on top,
// from any angle, and the layer still hides and is hidden by planes in front
// of and behind it. Also the top view's pile as the window builds it.
#include "RenderTestScene.h"
#include "effects/framework/PlainShowOptions.h"
#include "effects/top/Unit6.h"
#include "platform/clock/ProgramClock.h"

#include <QTemporaryDir>

#include <vector>

using namespace orb;
using namespace orb::test;

namespace {

const QSize kFrame(320, 240);

constexpr QRgb kPile[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};

struct Vantage {
    const char *name;
    TPoint3D camera; // looks at the origin, where the pile lies in the plane Z 0
};

void PrintTo(const Vantage &v, std::ostream *os)
{
    *os << v.name;
}

class CoplanarPile : public ::testing::TestWithParam<Vantage> {};

} // namespace

TEST_P(CoplanarPile, NewestOnTopFromEveryAngleBehindAndInFrontStillRight)
{
    const Vantage &v = GetParam();
    TestScene scene(0xFF202020);
    auto *target = new TDummy(&scene.viewport);
    target->SetParent(&scene.viewport);
    scene.camera->Target = target;
    scene.camera->Position = v.camera;
    // Six cards (the first a wider one), each turned a little more and moved a little to
    // the right, all covering the origin; their centres lie at different
    // depths from an oblique camera.
    std::vector<TImage3D *> pile;
    for (int k = 0; k < 6; ++k) {
        TImage3D *card =
            scene.AddPlane(nullptr, {0.4f * float(k) - 1, 0, 0}, k == 0 ? 4.0f : 3.0f, 2, SolidImage(8, 8, kPile[k]));
        card->WrapMode = TImageWrapMode::Stretch;
        card->RotationAngle.setZ(float(7 * k));
        pile.push_back(card);
    }
    auto at = [&](const QImage &frame, QVector3D p) {
        return PixelAt(frame, ProjectByRenderer(*scene.camera, p, kFrame));
    };

    // The same frame again and again: no flicker between frames.
    for (int frameNo = 0; frameNo < 3; ++frameNo) {
        const QImage frame = Render(scene.viewport);
        ASSERT_FALSE(frame.isNull());
        EXPECT_TRUE(ColourNear(at(frame, {0, 0, 0}), kPile[5], 2)) << "frame " << frameNo;
        EXPECT_TRUE(ColourNear(at(frame, {-2.6f, 0, 0}), kPile[0], 2)); // only the first reaches there
    }

    // Take the newest away: the one below it shows.
    pile[5]->Visible = false;
    EXPECT_TRUE(ColourNear(at(Render(scene.viewport), {0, 0, 0}), kPile[4], 2));
    pile[5]->Visible = true;

    // A plane half a unit in front of the pile covers it; one behind stays hidden.
    const float towardsCamera = v.camera.Z < 0 ? -0.5f : 0.5f;
    scene.AddPlane(nullptr, {0, 0.5f, towardsCamera}, 1, 0.4f, SolidImage(8, 8, 0xFFFFFFFF));
    scene.AddPlane(nullptr, {0, 0, -towardsCamera}, 8, 8, SolidImage(8, 8, 0xFF808080));
    const QImage frame = Render(scene.viewport);
    EXPECT_TRUE(ColourNear(at(frame, {0, 0.5f, towardsCamera}), 0xFFFFFFFF, 2));
    EXPECT_TRUE(ColourNear(at(frame, {0.5f, 0, 0}), kPile[5], 2));
    EXPECT_TRUE(ColourNear(at(frame, {3.5f, 3.5f, -towardsCamera}), 0xFF808080, 2));
}

INSTANTIATE_TEST_SUITE_P(Vantages, CoplanarPile,
                         ::testing::Values(Vantage{"Straight", {0, 0, -10}}, Vantage{"FromTheLeft", {-7, 0, -7}},
                                           Vantage{"FromTheRight", {7, 0, -7}}, Vantage{"FromAbove", {0, -6, -8}},
                                           Vantage{"Steep", {9, 5, -3}}, Vantage{"FromBehind", {2, 1, 10}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CoplanarTranslucent, LaterBlendsOverEarlierFromEitherSide)
{
    for (const float cameraX : {-6.0f, 6.0f}) {
        SCOPED_TRACE(cameraX);
        TestScene scene(0xFF000000);
        auto *target = new TDummy(&scene.viewport);
        target->SetParent(&scene.viewport);
        scene.camera->Target = target;
        scene.camera->Position = {cameraX, 0, -8};
        TImage3D *older = scene.AddPlane(nullptr, {-0.5f, 0, 0}, 3, 2, SolidImage(8, 8, kRed));
        TImage3D *newer = scene.AddPlane(nullptr, {0.5f, 0, 0}, 3, 2, SolidImage(8, 8, kGreen));
        older->Opacity = newer->Opacity = 0.5f;
        const QImage frame = Render(scene.viewport);
        ASSERT_FALSE(frame.isNull());
        // Green over (red over black): red a quarter, green a half.
        EXPECT_TRUE(ColourNear(frame.pixel(kFrame.width() / 2, kFrame.height() / 2), 0xFF408000, 3));
    }
}

// ---- the top view's pile -----------------------------------------------------

namespace {

// Where a world point lies on a card: inside its picture, and how far from
// the picture's edge in scene units (negative outside).
struct OnCard {
    bool inside;
    float edgeDistance;
    bool inCentralHalf; // within the middle half of its width and height
};

OnCard Locate(const TImage3D &card, QVector3D world)
{
    const QMatrix4x4 m = card.AbsoluteMatrix();
    const QVector3D local = m.inverted().map(world);
    const QSizeF size =
        SceneRenderer::pictureSize(card.WrapMode, card.Width, card.Height, card.Bitmap.Width(), card.Bitmap.Height());
    const float halfW = float(size.width()) / 2, halfH = float(size.height()) / 2;
    const float scale = m.mapVector({1, 0, 0}).length();
    const float dx = halfW - std::fabs(local.x()), dy = halfH - std::fabs(local.y());
    return {dx > 0 && dy > 0, std::min(dx, dy) * scale,
            std::fabs(local.x()) < halfW / 2 && std::fabs(local.y()) < halfH / 2};
}

QRgb PhotoColour(int k)
{
    return QColor::fromHsv((k * 30) % 360, 255, 255).rgb();
}

} // namespace

TEST(TopViewPile, EveryCardShowsWhereNoNewerCardLiesOnIt)
{
    programClock().reset();
    RandomSeed(17);
    QTemporaryDir tmp;
    PlainShowOptions opts;
    for (int k = 0; k < 12; ++k) {
        QImage photo(40, 30, QImage::Format_RGB32);
        photo.fill(PhotoColour(k));
        const QString path = QDir(tmp.path()).filePath(QStringLiteral("c%1.jpg").arg(k));
        ASSERT_TRUE(photo.save(path, "JPEG", 95));
        opts.photos << path;
    }
    opts.fileName = opts.fileDateTime = false;
    TForm6 w(&opts);
    w.Show();
    w.Timer1->SetEnabled(true);
    programClock().advance(1000);
    while (w.FImage3dIndex < 10)
        programClock().advance(10);
    w.FormKeyDown(27);
    programClock().advance(4000); // every card but the last (still waiting) rests on the table
    std::vector<TImage3D *> cards = w.FDisplayImageArray;
    ASSERT_EQ(cards.size(), 10u);
    cards.pop_back();
    w.Retire(w.FDisplayImageArray.back()); // waiting, not part of the pile
    // Card k shows photo k: the list has not been used up.
    ASSERT_EQ(opts.shuffles, 0);

    const TPoint3D straight = w.Camera1->Position;
    for (const TPoint3D camera : {straight, TPoint3D{14, -9, -92}}) {
        SCOPED_TRACE(::testing::Message() << "camera " << camera.X << "," << camera.Y << "," << camera.Z);
        w.Camera1->Position = camera;
        w.ImageBase->Position = {0, 0, -70}; // the camera looks at the table's middle
        const QImage frame = Render(*w.Viewport3D1, QSize(640, 480));
        ASSERT_FALSE(frame.isNull());
        int checked = 0, overlapped = 0;
        for (std::size_t k = 0; k < cards.size(); ++k) {
            // The card's centre and four points around it.
            const QMatrix4x4 m = cards[k]->AbsoluteMatrix();
            for (const QPointF local :
                 {QPointF(0, 0), QPointF(-1, -0.6), QPointF(1, -0.6), QPointF(-1, 0.6), QPointF(1, 0.6)}) {
                const QVector3D p = m.map(QVector3D(float(local.x()), float(local.y()), 0));
                // The newest card that lies on p, and no card's edge close by.
                int top = -1, covering = 0;
                bool nearEdge = false;
                for (std::size_t j = 0; j < cards.size(); ++j) {
                    const OnCard on = Locate(*cards[j], p);
                    nearEdge |= std::fabs(on.edgeDistance) < 0.08f;
                    if (on.inside)
                        top = int(j), ++covering;
                }
                if (nearEdge || top < 0 || !Locate(*cards[std::size_t(top)], p).inCentralHalf)
                    continue;
                EXPECT_TRUE(
                    ColourNear(PixelAt(frame, ProjectByRenderer(*w.Camera1, p, frame.size())), PhotoColour(top), 24))
                    << "near card " << k << ", top " << top;
                ++checked;
                overlapped += covering > 1;
            }
        }
        EXPECT_GE(checked, 10);
        EXPECT_GE(overlapped, 5);
    }
}
