// The draw list without OpenGL: which planes a frame draws, in which order,
// which of them form coplanar layers, and how the camera and the frame size
// enter their matrices.
#include "RenderTestScene.h"
#include "platform/render/DrawList.h"

#include <algorithm>
#include <optional>
#include <set>

using namespace orb;
using namespace orb::test;

namespace {

const QSize kFrame(320, 240);

// Gives every bitmap a texture named after its first pixel's red channel plus
// one, opaque unless the bitmap has a pixel below full alpha; records the calls.
struct FakeTextures {
    std::vector<int> asked; // red of the first pixel, in call order
    std::set<int> missing;  // these get no texture
    std::optional<PlaneTexture> operator()(const TBitmap &bitmap)
    {
        const QImage &image = bitmap.image();
        const int red = qRed(image.pixel(0, 0));
        asked.push_back(red);
        if (missing.count(red))
            return std::nullopt;
        bool opaque = true;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque = opaque && qAlpha(image.pixel(x, y)) == 255;
        return PlaneTexture{unsigned(red + 1), opaque};
    }
};

QImage Red(int red, int alpha = 255)
{
    return SolidImage(4, 4, qRgba(red, 0, 0, alpha), QImage::Format_ARGB32);
}

std::vector<unsigned> Ids(const std::vector<DrawItem> &items)
{
    std::vector<unsigned> ids;
    for (const DrawItem &i : items)
        ids.push_back(i.texture.id);
    return ids;
}

DrawList Build(TestScene &scene, FakeTextures &textures, QSize size = kFrame)
{
    DrawList list;
    list.build(scene.viewport, size, std::ref(textures));
    return list;
}

} // namespace

TEST(DrawList, CollectsShownPlanesAndSplitsOpaqueFromTranslucent)
{
    TestScene scene;
    auto *group = new TDummy(&scene.viewport);
    group->SetParent(&scene.viewport);
    group->Opacity = 0.5f;
    scene.AddPlane(nullptr, {0, 0, 0}, 2, 2, Red(1));      // opaque
    scene.AddPlane(group, {0, 0, 1}, 2, 2, Red(2));        // half by its parent
    scene.AddPlane(nullptr, {0, 0, 2}, 2, 2, Red(3, 128)); // a translucent bitmap
    scene.AddPlane(nullptr, {0, 0, 3}, 2, 2, Red(4))->Visible = false;
    scene.AddPlane(nullptr, {0, 0, 4}, 2, 2, Red(5))->Opacity = 0;
    scene.AddPlane(nullptr, {0, 0, 5}, 0, 2, Red(6));   // no width
    scene.AddPlane(nullptr, {0, 0, 6}, 2, 2, QImage()); // no bitmap
    scene.AddPlane(nullptr, {0, 0, 7}, 2, 2, Red(8));   // no texture to be had
    auto *hidden = new TDummy(&scene.viewport);
    hidden->SetParent(&scene.viewport);
    hidden->Visible = false;
    scene.AddPlane(hidden, {0, 0, 8}, 2, 2, Red(9));

    FakeTextures textures;
    textures.missing = {8};
    const DrawList list = Build(scene, textures);
    EXPECT_EQ(Ids(list.opaque()), (std::vector<unsigned>{2}));
    EXPECT_EQ(Ids(list.translucent()), (std::vector<unsigned>{4, 3})); // back to front
    ASSERT_EQ(list.translucent().size(), 2u);
    EXPECT_FLOAT_EQ(list.translucent()[1].opacity, 0.5f);
    EXPECT_EQ(list.size(), 3u);
    // Textures are asked for the collected planes only, in tree order (the
    // group, made first, comes first).
    EXPECT_EQ(textures.asked, (std::vector<int>{2, 1, 3, 8}));
}

TEST(DrawList, OpaqueFrontToBackTranslucentBackToFrontTiesInTreeOrder)
{
    TestScene scene;
    // Depths from the camera at z -10: 15, 5, 10, 5 (a tie with the second).
    scene.AddPlane(nullptr, {-3, 0, 5}, 1, 1, Red(1));
    scene.AddPlane(nullptr, {0, 2, -5}, 1, 1, Red(2));
    scene.AddPlane(nullptr, {3, 0, 0}, 1, 1, Red(3));
    // Turned, so that it ties in depth without lying in the second's plane.
    scene.AddPlane(nullptr, {0, -2, -5}, 1, 1, Red(4))->RotationAngle.setY(30);
    for (int k = 0; k < 4; ++k)
        scene.AddPlane(nullptr, {float(k), 1, float(k % 2 ? -5 : 5)}, 1, 1, Red(10 + k, 100))
            ->RotationAngle.setY(float(10 * k));
    FakeTextures textures;
    const DrawList list = Build(scene, textures);
    EXPECT_EQ(Ids(list.opaque()), (std::vector<unsigned>{3, 5, 4, 2}));
    EXPECT_EQ(Ids(list.translucent()), (std::vector<unsigned>{11, 13, 12, 14}));
    EXPECT_EQ(list.firstLayeredOpaque(), 4u);
    for (const DrawItem &item : list.opaque())
        EXPECT_EQ(item.layer, -1);
}

struct LayerCase {
    const char *name;
    float gap;   // between the second plane and the first, along the shared normal
    float turnY; // of the second plane
    bool oneLayer;
};

void PrintTo(const LayerCase &c, std::ostream *os)
{
    *os << c.name;
}

class Layers : public ::testing::TestWithParam<LayerCase> {};

TEST_P(Layers, PlanesInOnePlaneShareALayerOthersDoNot)
{
    const LayerCase &c = GetParam();
    TestScene scene;
    scene.camera->Position = {4, -3, -10}; // oblique: the centres lie at different depths
    auto *target = new TDummy(&scene.viewport);
    target->SetParent(&scene.viewport);
    scene.camera->Target = target;
    scene.AddPlane(nullptr, {5, 0, 3}, 1, 1, Red(1)); // on its own
    scene.AddPlane(nullptr, {-1, 0, 0}, 2, 2, Red(2));
    TImage3D *second = scene.AddPlane(nullptr, {1, 1, c.gap}, 2, 2, Red(3));
    second->RotationAngle.setY(c.turnY);
    scene.AddPlane(nullptr, {0, -1, 0}, 2, 2, Red(4, 128)); // translucent, in the same plane

    FakeTextures textures;
    const DrawList list = Build(scene, textures);
    const std::vector<DrawItem> &opaque = list.opaque();
    ASSERT_EQ(opaque.size(), 3u);
    if (c.oneLayer) {
        // The loose plane first, then the layer in tree order, keyed by its first member.
        EXPECT_EQ(Ids(opaque), (std::vector<unsigned>{2, 3, 4}));
        EXPECT_EQ(list.firstLayeredOpaque(), 1u);
        EXPECT_EQ(opaque[1].layer, opaque[1].order);
        EXPECT_EQ(opaque[2].layer, opaque[1].order);
    } else {
        EXPECT_EQ(list.firstLayeredOpaque(), 3u);
        for (const DrawItem &item : opaque)
            EXPECT_EQ(item.layer, -1) << item.texture.id;
    }
    // Translucent planes form layers among themselves only.
    ASSERT_EQ(list.translucent().size(), 1u);
    EXPECT_EQ(list.translucent()[0].layer, -1);
}

INSTANTIATE_TEST_SUITE_P(Cases, Layers,
                         ::testing::Values(LayerCase{"sameDepth", 0, 0, true},
                                           LayerCase{"withinRounding", 2e-5f, 0, true},
                                           LayerCase{"backFacing", 0, 180, true}, LayerCase{"apart", 0.05f, 0, false},
                                           LayerCase{"crossing", 0, 30, false}),
                         [](const ::testing::TestParamInfo<LayerCase> &info) { return std::string(info.param.name); });

TEST(DrawList, ATranslucentLayerSortsAtItsMeanDepthAsOneRun)
{
    TestScene scene;
    scene.camera->Position = {8, 0, -6};
    auto *target = new TDummy(&scene.viewport);
    target->SetParent(&scene.viewport);
    scene.camera->Target = target;
    // Two translucent cards in the plane z 0, far apart in depth from the
    // oblique camera, and a loose translucent plane between their depths.
    scene.AddPlane(nullptr, {-4, 0, 0}, 2, 2, Red(1, 128));
    scene.AddPlane(nullptr, {4, 0, 0}, 2, 2, Red(2, 128));
    scene.AddPlane(nullptr, {0, 0, 3}, 1, 1, Red(3, 128));
    FakeTextures textures;
    const DrawList list = Build(scene, textures);
    const std::vector<DrawItem> &t = list.translucent();
    ASSERT_EQ(t.size(), 3u);
    const auto layered = std::count_if(t.begin(), t.end(), [](const DrawItem &i) { return i.layer >= 0; });
    EXPECT_EQ(layered, 2);
    // The layer stays one run in tree order, wherever the loose plane falls.
    const auto first = std::find_if(t.begin(), t.end(), [](const DrawItem &i) { return i.layer >= 0; });
    ASSERT_NE(first + 1, t.end());
    EXPECT_EQ(first->texture.id, 2u);
    EXPECT_EQ((first + 1)->texture.id, 3u);
    EXPECT_FLOAT_EQ(first->layerDepth, (first->depth + (first + 1)->depth) / 2);
}

TEST(DrawList, APureFunctionOfTheSceneTheCameraAndTheFrameSize)
{
    TestScene scene;
    scene.AddPlane(nullptr, {1, 0, 0}, 2, 1, Red(1));
    FakeTextures textures;
    const DrawList wide = Build(scene, textures, QSize(400, 200));
    const DrawList again = Build(scene, textures, QSize(400, 200));
    const DrawList square = Build(scene, textures, QSize(200, 200));
    ASSERT_EQ(wide.opaque().size(), 1u);
    EXPECT_EQ(wide.opaque()[0].mvp, again.opaque()[0].mvp);

    // The picture's right edge (a square picture fitted into the 2 x 1 plane:
    // 1 x 1 around x 1) lands where the projection for the frame's aspect puts it.
    // The square frame shows across what a 16:9 one does, so the same point
    // lies 2 / (16 / 9) further out in it than in the 2:1 frame.
    auto ndcX = [](const DrawList &l) { return l.opaque()[0].mvp.map(QVector3D(0.5f, 0, 0)).x(); };
    EXPECT_NEAR(ndcX(square) / ndcX(wide), 2.0f / (16.0f / 9.0f), 1e-4f);
    const QMatrix4x4 expected = DrawList::projectionMatrix(60, 2.0f) * scene.camera->ViewMatrix();
    EXPECT_NEAR(ndcX(wide), expected.map(QVector3D(1.5f, 0, 0)).x(), 1e-5f);
    EXPECT_FLOAT_EQ(wide.opaque()[0].depth, 10.0f);

    // A moved camera moves the plane in the frame.
    scene.camera->Position.X = 1;
    const DrawList moved = Build(scene, textures, QSize(400, 200));
    EXPECT_NEAR(moved.opaque()[0].mvp.map(QVector3D(0, 0, 0)).x(), 0.0f, 1e-5f);

    // No frame, nothing to draw.
    EXPECT_EQ(Build(scene, textures, QSize(0, 200)).size(), 0u);
}
