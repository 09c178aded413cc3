/*
 * Checks resizing, clearing and reading back pixels of a bitmap. The resize tests start from a
 * checkerboard, whose pure black and white make averaging and interpolation show up as greys. The
 * clear tests fill a bitmap with one colour and compare it with what Pixel returns. Each test
 * builds its own bitmaps, so no state passes between them.
 */
#include "platform/raster/Bitmap.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <ostream>

namespace orb {
namespace {

// Black and white cells of `cell` pixels each.
TBitmap Checker(int width, int height, int cell)
{
    // QImage leaves new pixels uninitialised, so the loops must write every one. `cell` divides
    // the coordinates and must not be zero.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, ((x / cell + y / cell) % 2) ? 0xFFFFFFFF : 0xFF000000);
    return TBitmap(image);
}

// Black, white and their mixtures have equal channels, so red alone measures brightness.
int Red(TAlphaColor c)
{
    return (c >> 16) & 0xFF;
}

TEST(BitmapResize, ProducesExactSizeIgnoringAspect)
{
    const TBitmap source = Checker(40, 10, 2);
    const TBitmap out = source.Resized(7, 33);
    EXPECT_EQ(out.Width(), 7);
    EXPECT_EQ(out.Height(), 33);
    EXPECT_EQ(source.Width(), 40) << "Resized must not touch the original";

    TBitmap inPlace = source;
    inPlace.SetSize(15, 4);
    EXPECT_EQ(inPlace.Width(), 15);
    EXPECT_EQ(inPlace.Height(), 4);
    EXPECT_EQ(source.Width(), 40) << "SetSize on a copy must not change the original";
}

TEST(BitmapResize, EmptyAndDegenerateSizes)
{
    const TBitmap fromEmpty = TBitmap().Resized(5, 6);
    ASSERT_FALSE(fromEmpty.IsEmpty());
    EXPECT_EQ(fromEmpty.Width(), 5);
    EXPECT_EQ(fromEmpty.Pixel(2, 3), 0u) << "a resized empty bitmap is transparent";

    EXPECT_TRUE(Checker(4, 4, 1).Resized(0, 4).IsEmpty());
    EXPECT_TRUE(Checker(4, 4, 1).Resized(4, -1).IsEmpty());
}

TEST(BitmapResize, DownscaleAveragesInsteadOfPickingPixels)
{
    // Nearest-neighbour picking would leave pure black or white; averaging a
    // 1-pixel checker gives mid grey everywhere.
    const TBitmap out = Checker(16, 16, 1).Resized(4, 4);
    // Each output pixel covers 4x4 source pixels, 8 black and 8 white, so the plain mean is 127.5;
    // the margin leaves room for filter weighting.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            EXPECT_NEAR(Red(out.Pixel(x, y)), 128, 20);
            EXPECT_EQ(out.Pixel(x, y) >> 24, 0xFFu);
        }
}

TEST(BitmapResize, UpscaleInterpolates)
{
    const TBitmap out = Checker(2, 1, 1).Resized(16, 1);
    int between = 0;
    for (int x = 0; x < 16; ++x) {
        const int r = Red(out.Pixel(x, 0));
        between += (r > 40 && r < 215);
    }
    EXPECT_GT(between, 0) << "a smooth upscale has shades between black and white";
    EXPECT_LT(Red(out.Pixel(0, 0)), 40);
    EXPECT_GT(Red(out.Pixel(15, 0)), 215);
}

struct ClearCase {
    const char *name;
    TAlphaColor color;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ClearCase.
void PrintTo(const ClearCase &c, std::ostream *os)
{
    *os << c.name;
}

class BitmapClear : public testing::TestWithParam<ClearCase> {};

TEST_P(BitmapClear, PixelReadsBackTheColour)
{
    const TAlphaColor color = GetParam().color;
    TBitmap bitmap(6, 5);
    bitmap.Clear(color);
    // Must not be zero, because the tolerance divides by it; full transparency has its own test.
    // Alpha 0x33 is 51 and allows 255 / 51 + 1 = 6, while 0x80 allows 2.
    const int alpha = color >> 24;
    // Premultiplied storage loses colour precision as alpha drops.
    const int tolerance = alpha == 255 ? 0 : 255 / alpha + 1;
    for (int y : {0, 4})
        for (int x : {0, 5}) {
            const TAlphaColor got = bitmap.Pixel(x, y);
            EXPECT_EQ(got >> 24, color >> 24);
            for (int shift : {16, 8, 0})
                EXPECT_NEAR(int((got >> shift) & 0xFF), int((color >> shift) & 0xFF), tolerance)
                    << "channel shift " << shift << " got " << std::hex << got;
        }
}

// The names become test name suffixes, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Colours, BitmapClear,
                         testing::Values(ClearCase{"White", TAlphaColors::White},
                                         ClearCase{"Black", TAlphaColors::Black},
                                         ClearCase{"Royalblue", TAlphaColors::Royalblue},
                                         ClearCase{"HalfRed", 0x80FF0000}, ClearCase{"FaintTurquoise", 0x3340E0D0},
                                         ClearCase{"NearlyOpaque", 0xFE123456}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(BitmapClearFormats, TransparentReadsAsZero)
{
    TBitmap bitmap(3, 3);
    // White goes in first so that the zero read below must come from the second Clear, whose red
    // and blue have to vanish along with its alpha.
    bitmap.Clear(TAlphaColors::White);
    bitmap.Clear(0x00FF00FF);
    EXPECT_EQ(bitmap.Pixel(1, 1), 0u);
}

TEST(BitmapClearFormats, KeepsAlphaOnAnOpaqueFormat)
{
    QImage rgb(4, 4, QImage::Format_RGB32);
    rgb.fill(Qt::white);
    TBitmap bitmap(rgb);
    EXPECT_EQ(bitmap.Pixel(0, 0), 0xFFFFFFFFu);
    bitmap.Clear(0x80FF0000);
    EXPECT_EQ(bitmap.Pixel(2, 2) >> 24, 0x80u) << "alpha must survive on an RGB32 source";
}

TEST(BitmapPixel, OutsideIsZero)
{
    TBitmap bitmap(3, 2);
    bitmap.Clear(TAlphaColors::White);
    // One step past each side of the 3x2 bitmap; the white fill tells a zero apart from a real
    // pixel.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {3, 0}, {0, 2}})
        EXPECT_EQ(bitmap.Pixel(x, y), 0u) << x << "," << y;
    EXPECT_EQ(TBitmap().Pixel(0, 0), 0u);
}

} // namespace
} // namespace orb
