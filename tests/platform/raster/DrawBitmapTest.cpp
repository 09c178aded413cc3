/*
 * Draws solid bitmaps and painter paths into a target bitmap, then probes chosen pixels to pin
 * down coverage, blending and the use of a source rectangle. DrawBitmap is called in two forms,
 * with a target rectangle alone or with a source rectangle before it. Exact comparisons are used
 * where a colour must arrive unmixed, and small margins where blending rounds.
 */
#include "platform/raster/DrawBitmap.h"
#include "platform/raster/FillPath.h"

#include <gtest/gtest.h>

#include <ostream>

namespace orb {
namespace {

constexpr TAlphaColor Red = 0xFFFF0000;
constexpr TAlphaColor Blue = 0xFF0000FF;

TBitmap Solid(int w, int h, TAlphaColor color)
{
    TBitmap b(w, h);
    b.Clear(color);
    return b;
}

int Channel(TAlphaColor c, int shift)
{
    return int((c >> shift) & 0xFF);
}

TEST(DrawBitmap, ScalesIntoDestinationRectOnly)
{
    TBitmap dst(100, 100);
    // The rectangle covers columns 20 to 59 and rows 30 to 79, its far edges being exclusive. The
    // zero probes lie one pixel beyond each side.
    DrawBitmap(dst, Solid(10, 10, Red), QRectF(20, 30, 40, 50));
    EXPECT_EQ(dst.Pixel(20, 30), Red);
    EXPECT_EQ(dst.Pixel(59, 79), Red);
    EXPECT_EQ(dst.Pixel(40, 55), Red);
    EXPECT_EQ(dst.Pixel(19, 55), 0u);
    EXPECT_EQ(dst.Pixel(60, 55), 0u);
    EXPECT_EQ(dst.Pixel(40, 29), 0u);
    EXPECT_EQ(dst.Pixel(40, 80), 0u);
}

struct OpacityCase {
    qreal opacity;
    TAlphaColor background;
    TAlphaColor expected;
};

void PrintTo(const OpacityCase &c, std::ostream *os)
{
    *os << "opacity " << c.opacity << " over " << std::hex << c.background;
}

class DrawBitmapOpacity : public testing::TestWithParam<OpacityCase> {};

TEST_P(DrawBitmapOpacity, BlendsOverWhatIsThere)
{
    const OpacityCase c = GetParam();
    TBitmap dst = Solid(20, 20, c.background);
    DrawBitmap(dst, Solid(4, 4, Red), QRectF(0, 0, 20, 20), c.opacity);
    const TAlphaColor got = dst.Pixel(10, 10);
    // The margin absorbs 8-bit rounding. Red at opacity 0.25 over blue gives red 255 * 0.25 = 64
    // (0x40) and blue 255 * 0.75 = 191 (0xBF).
    for (int shift : {24, 16, 8, 0})
        EXPECT_NEAR(Channel(got, shift), Channel(c.expected, shift), 2)
            << "shift " << shift << " got " << std::hex << got;
}

INSTANTIATE_TEST_SUITE_P(Cases, DrawBitmapOpacity,
                         testing::Values(OpacityCase{1.0, 0x00000000, Red},
                                         OpacityCase{0.5, 0x00000000, 0x80FF0000},          // half-transparent red
                                         OpacityCase{0.5, TAlphaColors::White, 0xFFFF8080}, // pink on white
                                         OpacityCase{0.25, Blue, 0xFF4000BF}, OpacityCase{0.0, Blue, Blue},
                                         OpacityCase{-1.0, Blue, Blue}, // clamped to 0
                                         OpacityCase{3.0, Blue, Red})); // clamped to 1

TEST(DrawBitmap, SourceRectDoesNotBleedNeighbours)
{
    // Left half red, right half blue; drawing only the right half, magnified,
    // must stay pure blue right up to its edges.
    TBitmap src(8, 4);
    src.Clear(Blue);
    // A one-pixel source has no neighbours to mix with, so the left half becomes flat red with a
    // hard border at column 4.
    DrawBitmap(src, Solid(1, 1, Red), QRectF(0, 0, 4, 4));
    ASSERT_EQ(src.Pixel(3, 0), Red);

    TBitmap dst(80, 40);
    DrawBitmap(dst, src, QRectF(4, 0, 4, 4), QRectF(0, 0, 80, 40));
    // The centre of column 0 maps to source x = 4 + 0.5 / 10 = 4.05, between the centres of
    // columns 3 and 4, so unrestricted interpolation would mix in red here.
    for (int x : {0, 1, 40, 78, 79})
        EXPECT_EQ(dst.Pixel(x, 20), Blue) << "x=" << x;
}

TEST(DrawBitmap, SourceRectPicksTheRightPart)
{
    TBitmap src(8, 4);
    src.Clear(Blue);
    DrawBitmap(src, Solid(1, 1, Red), QRectF(0, 0, 4, 4));

    TBitmap dst(10, 10);
    DrawBitmap(dst, src, QRectF(0, 0, 4, 4), QRectF(0, 0, 10, 10));
    // This far corner maps to source x = 9.5 * 0.4 = 3.8, next to the blue half, so it checks both
    // the choice of half and the border.
    EXPECT_EQ(dst.Pixel(9, 9), Red);
}

TEST(DrawBitmap, EmptyInputsChangeNothing)
{
    TBitmap dst = Solid(5, 5, Blue);
    DrawBitmap(dst, TBitmap(), QRectF(0, 0, 5, 5));
    DrawBitmap(dst, Solid(2, 2, Red), QRectF(1, 1, 0, 3));
    DrawBitmap(dst, Solid(2, 2, Red), QRectF(5, 5, 2, 2), QRectF(0, 0, 5, 5)); // outside src
    // One probe after three calls is enough, since a red pixel left here by an earlier call would
    // not be undone by a later one.
    EXPECT_EQ(dst.Pixel(2, 2), Blue);

    TBitmap none;
    DrawBitmap(none, Solid(2, 2, Red), QRectF(0, 0, 2, 2));
    EXPECT_TRUE(none.IsEmpty());
}

TEST(FillPath, FillsInsideAntialiasesEdgeLeavesOutside)
{
    TBitmap bitmap(40, 40);
    QPainterPath circle;
    circle.addEllipse(QPointF(20, 20), 10, 10);
    FillPath(bitmap, circle, 0xFF20A040);

    EXPECT_EQ(bitmap.Pixel(20, 20), 0xFF20A040u);
    EXPECT_EQ(bitmap.Pixel(2, 2), 0u);
    // This point is 15 from the centre, beyond the radius of 10.
    EXPECT_EQ(bitmap.Pixel(20, 35), 0u);

    // Along the rim some pixels are partly covered.
    int partial = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const unsigned a = bitmap.Pixel(x, y) >> 24;
            partial += (a > 0 && a < 255);
        }
    EXPECT_GT(partial, 10);
}

TEST(FillPath, BlendsTranslucentColourOverBackground)
{
    TBitmap bitmap = Solid(10, 10, TAlphaColors::White);
    QPainterPath square;
    square.addRect(0, 0, 10, 10);
    FillPath(bitmap, square, 0x800000FF);
    const TAlphaColor got = bitmap.Pixel(5, 5);
    EXPECT_EQ(got >> 24, 0xFFu);
    // Alpha 0x80 is 128, so white keeps 255 - 128 = 127 of its red, while blue is 255 in both
    // colours and stays there.
    EXPECT_NEAR(Channel(got, 16), 127, 2);
    EXPECT_NEAR(Channel(got, 0), 255, 1);
}

} // namespace
} // namespace orb
