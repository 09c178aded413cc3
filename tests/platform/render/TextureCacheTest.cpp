// Textures: uploaded once per bitmap change, shared by clones, released once
// their bitmaps leave the scene, so the cache stays bounded.
#include "RenderTestScene.h"

using namespace orb;
using namespace orb::test;

namespace {

const QSize kSmall(64, 48);

TEST(TextureCache, UnchangedBitmapUploadsOnceAndAChangeUploadsAgain)
{
    auto renderer = MakeRenderer();
    ASSERT_TRUE(renderer->isValid());
    TestScene scene;
    TImage3D *plane = scene.AddPlane(nullptr, {0, 0, 0}, 6, 6, SolidImage(16, 16, kRed));

    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(renderer->draw(scene.viewport, kSmall));
    EXPECT_EQ(renderer->stats().textureUploads, 1u);

    // Drawing on the bitmap changes it: the next frame uploads and shows it.
    plane->Bitmap.Clear(0xFF00FF00);
    QImage frame;
    for (int i = 0; i < 20; ++i)
        frame = renderer->render(scene.viewport, kSmall);
    EXPECT_EQ(renderer->stats().textureUploads, 2u);
    EXPECT_TRUE(ColourNear(frame.pixel(32, 24), kGreen, 3));

    // So does a new picture.
    plane->Bitmap = TBitmap(SolidImage(16, 16, kBlue));
    frame = renderer->render(scene.viewport, kSmall);
    EXPECT_EQ(renderer->stats().textureUploads, 3u);
    EXPECT_TRUE(ColourNear(frame.pixel(32, 24), kBlue, 3));
}

TEST(TextureCache, ClonesAndCopiesOfABitmapShareOneTexture)
{
    auto renderer = MakeRenderer();
    ASSERT_TRUE(renderer->isValid());
    TestScene scene;
    TImage3D *plane = scene.AddPlane(nullptr, {-3, 0, 0}, 1, 1, MarkedImage());
    for (int i = 0; i < 5; ++i) {
        auto *clone = static_cast<TImage3D *>(plane->Clone(&scene.viewport));
        clone->SetParent(&scene.viewport);
        clone->Position.X = float(i);
    }
    TImage3D *copy = scene.AddPlane(nullptr, {0, 2, 0}, 1, 1, QImage());
    copy->Bitmap = plane->Bitmap;

    ASSERT_TRUE(renderer->draw(scene.viewport, kSmall));
    ASSERT_TRUE(renderer->draw(scene.viewport, kSmall));
    EXPECT_EQ(renderer->stats().planesDrawn, 7);
    EXPECT_EQ(renderer->stats().textureUploads, 1u);
    EXPECT_EQ(renderer->stats().cachedTextures, 1);
}

TEST(TextureCache, ImageWithAlphaChannelButNoTransparentPixelIsDrawnOpaque)
{
    // Bitmaps drawn on are premultiplied ARGB; their pixels decide, not the format.
    auto renderer = MakeRenderer();
    ASSERT_TRUE(renderer->isValid());
    TestScene scene;
    scene.AddPlane(nullptr, {0, 0, 0}, 2, 2, SolidImage(8, 8, kRed, QImage::Format_ARGB32_Premultiplied));
    scene.AddPlane(nullptr, {0, 0, 1}, 2, 2, SolidImage(8, 8, qRgba(0, 0, 255, 254), QImage::Format_ARGB32));
    ASSERT_TRUE(renderer->draw(scene.viewport, kSmall));
    EXPECT_EQ(renderer->stats().planesDrawn, 2);
    EXPECT_EQ(renderer->stats().translucentPlanesDrawn, 1);
}

struct RetentionCase {
    const char *name;
    int retainFrames;
    std::size_t idleBytes;
    int maxCached; // with two planes getting new bitmaps every frame
};

void PrintTo(const RetentionCase &c, std::ostream *os) { *os << c.name; }

class Retention : public ::testing::TestWithParam<RetentionCase> {};

TEST_P(Retention, ChangingBitmapsForManyFramesKeepTheCacheBounded)
{
    const RetentionCase &c = GetParam();
    auto renderer = MakeRenderer();
    ASSERT_TRUE(renderer->isValid());
    renderer->sceneRenderer().setTextureRetention(c.retainFrames, c.idleBytes);
    TestScene scene;
    TImage3D *a = scene.AddPlane(nullptr, {-2, 0, 0}, 2, 2, QImage());
    TImage3D *b = scene.AddPlane(nullptr, {2, 0, 0}, 2, 2, QImage());

    int most = 0;
    for (int frame = 0; frame < 200; ++frame) {
        a->Bitmap = TBitmap(SolidImage(32, 24, qRgb(frame, 0, 0)));
        b->Bitmap = TBitmap(SolidImage(24, 32, qRgb(0, frame, 0)));
        ASSERT_TRUE(renderer->draw(scene.viewport, kSmall));
        most = std::max(most, renderer->stats().cachedTextures);
    }
    EXPECT_EQ(renderer->stats().textureUploads, 400u);
    EXPECT_LE(most, c.maxCached);
    EXPECT_GE(renderer->stats().cachedTextures, 2); // the two in use stay

    // With the planes gone, everything goes within the retention time.
    delete a;
    delete b;
    for (int frame = 0; frame <= c.retainFrames; ++frame)
        ASSERT_TRUE(renderer->draw(scene.viewport, kSmall));
    EXPECT_EQ(renderer->stats().cachedTextures, 0);
    EXPECT_EQ(renderer->stats().cachedTextureBytes, 0u);
    EXPECT_EQ(renderer->stats().texturesReleased, 400u);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, Retention,
    ::testing::Values(
        // Each frame leaves two idle textures; they live retainFrames frames.
        RetentionCase{"byAge", 5, std::size_t(1) << 30, 2 * (5 + 1)},
        RetentionCase{"releasedAtOnce", 0, std::size_t(1) << 30, 2},
        // A budget with room for no idle texture releases them at the end of
        // the frame, however long they could have lived.
        RetentionCase{"byBudget", 1000, 0, 2}),
    [](const ::testing::TestParamInfo<RetentionCase> &info) { return std::string(info.param.name); });

TEST(TextureCache, HiddenPlaneKeepsItsTextureForTheRetentionTime)
{
    // An effect that hides a photo for a moment does not pay for a new upload.
    auto renderer = MakeRenderer();
    ASSERT_TRUE(renderer->isValid());
    renderer->sceneRenderer().setTextureRetention(10, std::size_t(1) << 30);
    TestScene scene;
    TImage3D *plane = scene.AddPlane(nullptr, {0, 0, 0}, 2, 2, MarkedImage());
    ASSERT_TRUE(renderer->draw(scene.viewport, kSmall));
    plane->Visible = false;
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(renderer->draw(scene.viewport, kSmall));
    plane->Visible = true;
    ASSERT_TRUE(renderer->draw(scene.viewport, kSmall));
    EXPECT_EQ(renderer->stats().textureUploads, 1u);
}

TEST(SharedOffscreenRenderer, ReusedAcrossCallsWithOneTexturePerBitmap)
{
    TestScene scene;
    scene.AddPlane(nullptr, {0, 0, 0}, 2, 2, MarkedImage());
    OffscreenRenderer *shared = SharedOffscreenRenderer();
    ASSERT_NE(shared, nullptr);
    ASSERT_TRUE(shared->isValid());
    const std::uint64_t before = shared->stats().textureUploads;
    for (int i = 0; i < 10; ++i)
        ASSERT_FALSE(RenderViewportToImage(scene.viewport, i % 2 ? kSmall : QSize(80, 60)).isNull());
    EXPECT_EQ(SharedOffscreenRenderer(), shared);
    EXPECT_EQ(shared->stats().textureUploads, before + 1);
}

} // namespace
