// Textures: uploaded once per bitmap change, shared by clones, released once
// their bitmaps leave the scene, so the cache stays bounded.
#include "RenderTestScene.h"
#include "platform/render/TextureCache.h"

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

void PrintTo(const RetentionCase &c, std::ostream *os)
{
    *os << c.name;
}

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

INSTANTIATE_TEST_SUITE_P(Frames, Retention,
                         ::testing::Values(
                             // Each frame leaves two idle textures; they live retainFrames frames.
                             RetentionCase{"byAge", 5, std::size_t(1) << 30, 2 * (5 + 1)},
                             RetentionCase{"releasedAtOnce", 0, std::size_t(1) << 30, 2},
                             // A budget with room for no idle texture releases them at the end of
                             // the frame, however long they could have lived.
                             RetentionCase{"byBudget", 1000, 0, 2}),
                         [](const ::testing::TestParamInfo<RetentionCase> &info) {
                             return std::string(info.param.name);
                         });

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

namespace {

QImage Pixels(int w, int h, std::initializer_list<QRgb> values,
              QImage::Format format = QImage::Format_ARGB32_Premultiplied)
{
    QImage image(w, h, format);
    auto it = values.begin();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, *it++);
    return image;
}

} // namespace

TEST(Mipmaps, HalfSizeAveragesEachTwoByTwoAndRepeatsAnOddEdge)
{
    struct Case {
        const char *name;
        QImage in;
        QImage out;
    };
    const Case cases[] = {
        {"four blocks, every channel apart",
         Pixels(4, 2,
                {0xFF000000, 0xFFFFFFFF, 0x80402010, 0x80402010, //
                 0xFFFFFFFF, 0xFF000000, 0x00000000, 0x80402010}),
         Pixels(2, 1, {0xFF808080, 0x6030180C})},
        {"halves round up", Pixels(2, 2, {0xFF000000, 0xFF000000, 0xFF010101, 0xFF010101}), Pixels(1, 1, {0xFF010101})},
        {"an odd width keeps its last column with itself",
         Pixels(3, 2, {0xFF000000, 0xFF000000, 0xFF102030, 0xFF000000, 0xFF000000, 0xFF102030}),
         Pixels(1, 1, {0xFF000000})},
        {"a single column halves its height only", Pixels(1, 4, {0xFF000000, 0xFF0000FF, 0xFFFF0000, 0xFFFF0000}),
         Pixels(1, 2, {0xFF000080, 0xFFFF0000})},
        {"one pixel stays", Pixels(1, 1, {0xFF123456}), Pixels(1, 1, {0xFF123456})},
    };
    for (const Case &c : cases) {
        const QImage half = HalfSize(c.in);
        EXPECT_EQ(half.format(), c.in.format()) << c.name;
        ASSERT_EQ(half.size(), c.out.size()) << c.name;
        for (int y = 0; y < half.height(); ++y)
            for (int x = 0; x < half.width(); ++x)
                EXPECT_EQ(half.pixel(x, y), c.out.pixel(x, y)) << c.name << " at " << x << "," << y;
    }
    // RGB32 stays RGB32 and opaque.
    EXPECT_EQ(HalfSize(SolidImage(5, 3, kRed)).format(), QImage::Format_RGB32);
    EXPECT_EQ(HalfSize(SolidImage(5, 3, kRed)).pixel(1, 0), kRed);
}

TEST(Mipmaps, AFarPlaneShowsTheMeanOfItsPicture)
{
    // One-pixel black and white stripes seen from far away: every mipmap
    // level must hold the picture, so the plane comes out mid-grey, not
    // black (an empty level) and not shimmering black or white (no mipmaps).
    QImage stripes(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            stripes.setPixel(x, y, x % 2 ? 0xFFFFFFFF : 0xFF000000);
    auto renderer = MakeRenderer();
    TestScene scene(0xFF0000FF);
    scene.AddPlane(nullptr, {0, 0, 200}, 20, 20, stripes);
    const QSize size(320, 240);
    const QImage frame = renderer->render(scene.viewport, size);
    const QPointF centre = scene.Project({0, 0, 200}, size);
    for (int dx = -3; dx <= 3; ++dx) {
        const QRgb p = frame.pixel(int(centre.x()) + dx, int(centre.y()));
        EXPECT_NEAR(qRed(p), 128, 24) << dx;
        EXPECT_NEAR(qGreen(p), 128, 24) << dx;
        EXPECT_NEAR(qBlue(p), 128, 24) << dx;
    }
}

// ---- the cache on its own ---------------------------------------------------

namespace {

struct OwnCache {
    CurrentGlContext gl;
    TextureCache cache;
    OwnCache()
    {
        if (gl.ok)
            cache.initialize();
    }
    ~OwnCache()
    {
        if (gl.ok)
            cache.release();
    }
};

} // namespace

TEST(TextureCache, OneTexturePerPictureUntilThePictureChanges)
{
    OwnCache own;
    ASSERT_TRUE(own.gl.ok);
    TextureCache &cache = own.cache;
    QImage photo = SolidImage(20, 10, kRed);
    const QImage copy = photo; // shares the picture, as clones do
    const TextureCache::Texture *first = cache.acquire(photo, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->id, 0u);
    EXPECT_EQ(first->width, 20);
    EXPECT_EQ(first->height, 10);
    EXPECT_EQ(cache.acquire(copy, 1), first);
    EXPECT_EQ(cache.acquire(photo, 2), first);
    EXPECT_EQ(cache.stats().uploads, 1u);

    photo.setPixel(0, 0, kBlue); // a write detaches the picture: a new key
    const TextureCache::Texture *changed = cache.acquire(photo, 3);
    ASSERT_NE(changed, nullptr);
    EXPECT_NE(changed->id, first->id);
    EXPECT_EQ(cache.stats().uploads, 2u);
    EXPECT_EQ(cache.stats().cached, 2);
    // Base level and mip chain: four thirds of 20 x 10 x 4 bytes each.
    EXPECT_EQ(cache.stats().cachedBytes, 2u * (20 * 10 * 4 * 4 / 3));

    cache.release();
    EXPECT_EQ(cache.stats().cached, 0);
    EXPECT_EQ(cache.stats().cachedBytes, 0u);
    EXPECT_EQ(cache.stats().released, 2u);
}

TEST(TextureCache, OpaqueByItsPixelsNotByItsFormat)
{
    OwnCache own;
    ASSERT_TRUE(own.gl.ok);
    struct Case {
        const char *name;
        QImage image;
        bool opaque;
    };
    const Case cases[] = {
        {"RGB32", SolidImage(8, 8, kRed), true},
        {"premultiplied, all opaque", SolidImage(8, 8, kRed, QImage::Format_ARGB32_Premultiplied), true},
        {"one pixel short of opaque", SolidImage(8, 8, qRgba(0, 0, 255, 254), QImage::Format_ARGB32), false},
        {"clear", SolidImage(8, 8, 0, QImage::Format_ARGB32_Premultiplied), false},
    };
    for (const Case &c : cases) {
        const TextureCache::Texture *t = own.cache.acquire(c.image, 1);
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_EQ(t->opaque, c.opaque) << c.name;
    }
}

TEST(TextureCache, IdleTexturesGoAfterTheirRetentionOrBeyondTheBudget)
{
    struct Case {
        const char *name;
        int retainFrames;
        std::size_t idleBytes;
        int heldAfter[4]; // at the end of frames 1..4; one picture used in frame 1 only, one in every frame
    };
    const std::size_t one = 16 * 16 * 4 * 4 / 3;
    const Case cases[] = {
        {"two frames", 2, std::size_t(1) << 30, {2, 2, 2, 1}},
        {"at once", 0, std::size_t(1) << 30, {2, 1, 1, 1}},
        {"no idle memory", 100, 0, {2, 1, 1, 1}},
        {"room for one idle", 100, one, {2, 2, 2, 2}},
    };
    for (const Case &c : cases) {
        OwnCache own;
        ASSERT_TRUE(own.gl.ok);
        own.cache.setRetention(c.retainFrames, c.idleBytes);
        const QImage once = SolidImage(16, 16, kRed), always = SolidImage(16, 16, kGreen);
        for (int frame = 1; frame <= 4; ++frame) {
            if (frame == 1)
                own.cache.acquire(once, std::uint64_t(frame));
            own.cache.acquire(always, std::uint64_t(frame));
            own.cache.endFrame(std::uint64_t(frame));
            EXPECT_EQ(own.cache.stats().cached, c.heldAfter[frame - 1]) << c.name << ", frame " << frame;
        }
    }
}

TEST(TextureCache, NoAnisotropicFilteringOnASoftwareRasteriser)
{
    OwnCache own;
    ASSERT_TRUE(own.gl.ok);
    own.cache.setAnisotropy(8);
    if (own.cache.softwareRenderer())
        EXPECT_EQ(own.cache.anisotropy(), 1.0f);
    else
        EXPECT_LE(own.cache.anisotropy(), 8.0f);
    own.cache.setAnisotropy(0.5f); // below 1 means none
    EXPECT_EQ(own.cache.anisotropy(), 1.0f);
}

TEST(TextureCache, ALargePictureIsUploadedOverFramesWithinTheBudgetSmallestLevelsFirst)
{
    OwnCache own;
    ASSERT_TRUE(own.gl.ok);
    TextureCache &cache = own.cache;
    const std::size_t budget = 256 * 1024; // a quarter of the 512 x 512 picture
    cache.setUploadBudget(budget);
    const QImage big = SolidImage(512, 512, kRed);
    const TextureCache::Texture *t = cache.acquire(big, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->levels, 10);
    // The first frame: levels up to 256 x 256 at once, none of the picture's own.
    EXPECT_EQ(t->sharpest, 1);
    EXPECT_TRUE(cache.uploading());
    int frames = 1;
    for (std::uint64_t frame = 2; cache.uploading() && frame < 20; ++frame) {
        cache.endFrame(frame - 1);
        EXPECT_EQ(cache.acquire(big, frame), t);
        ++frames;
    }
    EXPECT_FALSE(cache.uploading());
    EXPECT_EQ(t->sharpest, 0);
    // 1 MB at a quarter a frame, after the first frame's small levels: four more.
    EXPECT_EQ(frames, 5);
    EXPECT_EQ(cache.stats().uploads, 1u);

    // Without a budget a picture goes in at once.
    cache.setUploadBudget(0);
    const QImage other = SolidImage(512, 512, kGreen);
    EXPECT_EQ(cache.acquire(other, 30)->sharpest, 0);
    EXPECT_FALSE(cache.uploading());
}

TEST(TextureCache, ANewPictureTakesTheStorageOfAReleasedOneOfItsSizeAndNeverShowsTheOldOne)
{
    // A photo replaced by another of its size: the second one after it finds
    // the first one's storage and is drawn, frame by frame as it goes in
    // over several frames, from its own levels only.
    auto renderer = MakeRenderer();
    ASSERT_TRUE(renderer->isValid());
    TextureCache &cache = renderer->sceneRenderer().textureCache();
    renderer->sceneRenderer().setTextureRetention(0, std::size_t(1) << 30);
    // A 512 x 512 picture's level 1 goes in over 4 frames, then its level 0
    // over 8, drawn large enough to be sampled from level 0 once it is in.
    cache.setUploadBudget(128 * 1024);
    const QSize frameSize(512, 384);
    TestScene scene;
    TImage3D *plane = scene.AddPlane(nullptr, {0, 0, 0}, 6, 6, SolidImage(512, 512, kRed));
    const QRgb colours[] = {kGreen, kBlue, kRed, kGreen};
    for (int frame = 0; frame < 16; ++frame) // the red one all in
        ASSERT_TRUE(renderer->draw(scene.viewport, frameSize));
    for (QRgb colour : colours) {
        plane->Bitmap = TBitmap(SolidImage(512, 512, colour));
        for (int frame = 0; frame < 16; ++frame) {
            const QImage shown = renderer->render(scene.viewport, frameSize);
            ASSERT_TRUE(ColourNear(shown.pixel(256, 192), colour, 3))
                << "frame " << frame << " of the picture " << Qt::hex << colour;
        }
    }
    // The first replacement made storage (the red one was still in use);
    // every later one took the storage its predecessor's predecessor left.
    EXPECT_EQ(cache.stats().uploads, 5u);
    EXPECT_EQ(cache.stats().sparesReused, 3u);
    EXPECT_EQ(cache.stats().cached, 1);
    EXPECT_EQ(cache.stats().spares, 1);
}

TEST(TextureCache, SparesAreKeptOnlyForTheirOwnSizeWithinTheirBytesAndFrames)
{
    const QSize size(64, 32);
    const std::size_t one = std::size_t(size.width()) * std::size_t(size.height()) * 4 * 4 / 3;
    struct Case {
        const char *name;
        std::size_t spareBytes;
        int spareFrames;
        QSize next;      // the size of the picture asked for after three were released
        int reused;      // whether it took a spare
        int sparesAfter; // spares held once it is in
    };
    const Case cases[] = {
        {"same size", 8 * one, 100, size, 1, 2},   {"another size", 8 * one, 100, QSize(32, 64), 0, 3},
        {"room for one", one, 100, size, 1, 0},    {"none kept", 0, 100, size, 0, 0},
        {"kept too long", 8 * one, 2, size, 0, 0},
    };
    for (const Case &c : cases) {
        OwnCache own;
        ASSERT_TRUE(own.gl.ok);
        TextureCache &cache = own.cache;
        cache.setRetention(0, std::size_t(1) << 30);
        cache.setSpares(c.spareBytes, c.spareFrames);
        const QRgb colours[] = {kRed, kGreen, kBlue};
        for (QRgb colour : colours)
            ASSERT_NE(cache.acquire(SolidImage(size.width(), size.height(), colour), 1), nullptr);
        cache.endFrame(1); // all three released
        for (std::uint64_t frame = 2; frame < 6; ++frame)
            cache.endFrame(frame);
        ASSERT_NE(cache.acquire(SolidImage(c.next.width(), c.next.height(), QRgb(0xFFFFFFFF)), 6), nullptr) << c.name;
        EXPECT_EQ(cache.stats().sparesReused, std::uint64_t(c.reused)) << c.name;
        EXPECT_EQ(cache.stats().spares, c.sparesAfter) << c.name;
        EXPECT_EQ(cache.stats().spareBytes, std::size_t(c.sparesAfter) * one) << c.name;
        cache.release();
        EXPECT_EQ(cache.stats().spares, 0) << c.name << ": released with the rest";
        EXPECT_EQ(cache.stats().spareBytes, 0u) << c.name;
    }
}

TEST(TextureCache, TakesTheMipLevelsHandedWithThatVeryPicture)
{
    OwnCache own;
    ASSERT_TRUE(own.gl.ok);
    QImage photo(300, 200, QImage::Format_RGB32);
    photo.fill(kBlue);
    QImage changed = photo.copy();
    const auto photoLevels = MipLevels::Of(photo);
    const auto changedLevels = MipLevels::Of(changed);
    changed.setPixel(0, 0, kRed); // a new key: its levels no longer fit
    ASSERT_NE(own.cache.acquire(photo, 1, photoLevels), nullptr);
    ASSERT_NE(own.cache.acquire(changed, 1, changedLevels), nullptr);
    ASSERT_NE(own.cache.acquire(SolidImage(64, 64, kGreen), 1), nullptr); // none handed: made here
    EXPECT_EQ(own.cache.stats().chainsTaken, 1u);
    EXPECT_EQ(own.cache.stats().uploads, 3u);
    EXPECT_TRUE(photoLevels->taken()) << "handed over with the upload, not kept";
    EXPECT_FALSE(changedLevels->taken()) << "another picture's levels are left alone";
}

TEST(TextureCache, ABitmapHandsTheRendererTheLevelsThatCameWithItsPicture)
{
    auto renderer = MakeRenderer();
    ASSERT_TRUE(renderer->isValid());
    TestScene scene;
    const QImage card = SolidImage(96, 64, kRed, QImage::Format_ARGB32_Premultiplied);
    const QImage drawnOn = SolidImage(96, 64, kBlue, QImage::Format_ARGB32_Premultiplied);
    const auto cardLevels = MipLevels::Of(card), drawnOnLevels = MipLevels::Of(drawnOn);
    scene.AddPlane(nullptr, {-2, 0, 0}, 2, 2, QImage())->Bitmap = TBitmap(card, cardLevels);
    TImage3D *changed = scene.AddPlane(nullptr, {2, 0, 0}, 2, 2, QImage());
    changed->Bitmap = TBitmap(drawnOn, drawnOnLevels);
    changed->Bitmap.Clear(0xFF00FF00); // a write: the levels are no longer its picture's
    EXPECT_EQ(changed->Bitmap.Levels(), nullptr);

    ASSERT_TRUE(renderer->draw(scene.viewport, kSmall));
    EXPECT_EQ(renderer->stats().textureUploads, 2u);
    EXPECT_EQ(renderer->sceneRenderer().textureCache().stats().chainsTaken, 1u);
    EXPECT_TRUE(cardLevels->taken());
    EXPECT_FALSE(drawnOnLevels->taken());
}

TEST(Mipmaps, AChainRunsDownToOnePixelAndServesOnlyItsOwnPicture)
{
    const QImage base = SolidImage(20, 6, kGreen);
    const std::vector<QImage> chain = MakeMipChain(base);
    std::vector<QSize> sizes;
    for (const QImage &level : chain)
        sizes.push_back(level.size());
    const std::vector<QSize> expected{{10, 3}, {5, 1}, {2, 1}, {1, 1}};
    EXPECT_EQ(sizes, expected);

    const auto levels = MipLevels::Of(base);
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(levels->sizes(), expected);
    EXPECT_TRUE(levels->serves(base));
    EXPECT_FALSE(levels->serves(SolidImage(20, 6, kGreen))); // the same pixels, another picture
    EXPECT_EQ(levels->take().size(), 4u);
    EXPECT_TRUE(levels->take().empty()); // handed over once
    EXPECT_EQ(levels->bytes(), 0u);
    EXPECT_EQ(MipLevels::Of(QImage(8, 8, QImage::Format_Grayscale8)), nullptr); // a format textures convert
    EXPECT_EQ(MipLevels::Of(QImage()), nullptr);
}

namespace {

// Red and blue in one-pixel squares: its own level shows both colours, every
// smaller level only their mean.
QImage Checkerboard(int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size; ++x)
            row[x] = (x + y) % 2 ? kRed : kBlue;
    }
    return image;
}

// Whether every pixel of the frame's middle is the mean of red and blue.
bool AllMean(const QImage &frame)
{
    for (int y = frame.height() / 4; y < frame.height() * 3 / 4; ++y)
        for (int x = frame.width() / 4; x < frame.width() * 3 / 4; ++x)
            if (!ColourNear(frame.pixel(x, y), qRgb(128, 0, 128), 12))
                return false;
    return true;
}

} // namespace

TEST(TextureCache, ALargePictureIsMadeWholeBesideTheDrawingAndShowsOnlyItselfMeanwhile)
{
    // A picture that needs new storage is made whole on the upload thread:
    // until then it is drawn from a stand-in of its small levels (the mean
    // colour here, never anything else); then from its own level, both
    // colours. A picture that finds kept storage of its size goes into it
    // here, whole at once.
    auto renderer = MakeRenderer();
    ASSERT_TRUE(renderer->isValid());
    TextureCache &cache = renderer->sceneRenderer().textureCache();
    cache.setBackgroundUploads(true);
    renderer->sceneRenderer().setTextureRetention(0, std::size_t(1) << 30);
    const int size = 2 * TextureCache::kStandInSize + 2; // its level 1 is above the stand-in's size
    const QSize frameSize(640, 640);
    TestScene scene;
    TImage3D *plane = scene.AddPlane(nullptr, {0, 0, 0}, 12, 12, QImage());
    for (int picture = 0; picture < 3; ++picture) {
        SCOPED_TRACE(picture);
        plane->Bitmap = TBitmap(Checkerboard(size + 2 * picture)); // a size of its own: no kept storage
        const std::uint64_t before = cache.stats().backgroundUploads;
        // The frame that brings it draws the stand-in; the whole one is
        // swapped in at the end of a frame, once the thread has made it.
        QImage shown = renderer->render(scene.viewport, frameSize);
        EXPECT_TRUE(AllMean(shown)) << "the frame that brings it";
        EXPECT_TRUE(cache.uploading() || cache.stats().backgroundUploads == before + 1);
        cache.finishBackgroundUploads();
        ASSERT_EQ(cache.stats().backgroundUploads, before + 1);
        shown = renderer->render(scene.viewport, frameSize);
        EXPECT_FALSE(AllMean(shown)) << "the whole picture is drawn from its own level";
        EXPECT_FALSE(cache.uploading());
    }
    plane->Bitmap = TBitmap(Checkerboard(size));
    EXPECT_FALSE(AllMean(renderer->render(scene.viewport, frameSize))) << "into the first one's kept storage";
    EXPECT_FALSE(cache.uploading());
    EXPECT_EQ(cache.stats().backgroundUploads, 3u);
    EXPECT_EQ(cache.stats().sparesReused, 1u);
    EXPECT_EQ(cache.stats().cached, 1);
}

TEST(TextureCache, PicturesThatLeaveOrAReleaseWhileTheyAreMadeLeaveNothingBehind)
{
    struct Case {
        const char *name;
        bool releaseAtOnce; // release() while the thread still works
    };
    const Case cases[] = {{"the pictures leave, the whole ones are kept", false}, {"released at once", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OwnCache own;
        ASSERT_TRUE(own.gl.ok);
        TextureCache &cache = own.cache;
        cache.setBackgroundUploads(true);
        cache.setRetention(0, std::size_t(1) << 30);
        const int pictures = 12;
        const QSize size(800, 600);
        const std::size_t one = std::size_t(size.width()) * std::size_t(size.height()) * 4 * 4 / 3;
        cache.setSpares(pictures * one, 1000);
        {
            // As a frame does: the driver is not shared with the thread meanwhile.
            const std::unique_lock<std::mutex> drawing = cache.lockAgainstUploads();
            for (int i = 0; i < pictures; ++i)
                ASSERT_NE(cache.acquire(SolidImage(size.width(), size.height(), qRgb(i * 20, 0, 0)), 1), nullptr);
        }
        EXPECT_TRUE(cache.uploading());
        if (c.releaseAtOnce) {
            cache.release();
        } else {
            cache.endFrame(2); // none drawn since: all leave before they are whole
            cache.finishBackgroundUploads();
            EXPECT_FALSE(cache.uploading());
            EXPECT_EQ(cache.stats().backgroundUploads, std::uint64_t(pictures));
            EXPECT_EQ(cache.stats().spares, pictures) << "each whole one kept for the next of its size";
            // The next picture of that size goes into one of them.
            {
                const std::unique_lock<std::mutex> drawing = cache.lockAgainstUploads();
                ASSERT_NE(cache.acquire(SolidImage(size.width(), size.height(), kGreen), 1000), nullptr);
            }
            EXPECT_EQ(cache.stats().sparesReused, 1u);
            cache.release();
        }
        EXPECT_FALSE(cache.uploading());
        EXPECT_EQ(cache.stats().cached, 0);
        EXPECT_EQ(cache.stats().cachedBytes, 0u);
        EXPECT_EQ(cache.stats().spares, 0);
        EXPECT_EQ(cache.stats().spareBytes, 0u);
    }
}
