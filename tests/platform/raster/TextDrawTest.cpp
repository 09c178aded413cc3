/*
 * Draws short strings with DrawText and measures the pixels that result, with no stored reference
 * pictures. Style gives a common starting style that the tests adjust, and Ink and InkCount reduce
 * a bitmap to the box or the number of its clearly covered pixels. Position, wrapping, clipping
 * and size are judged from those boxes, weight from the count. Where two calls must give the same
 * output, the whole images are compared instead.
 */
#include "platform/raster/TextDraw.h"

#include <QRect>

#include <gtest/gtest.h>

#include <ostream>

namespace orb {
namespace {

// Text size in pixels; many tolerances below are fractions of it, so they scale when it changes.
constexpr qreal kSize = 20;

// Bounding box of the clearly inked pixels (alpha above a quarter).
QRect Ink(const TBitmap &bitmap)
{
    // Starts as a null rectangle, and uniting with a null rectangle gives the other operand. A
    // bitmap without ink therefore returns a null box, which the tests use to detect that nothing
    // was drawn.
    QRect box;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            if ((bitmap.Pixel(x, y) >> 24) > 64)
                box |= QRect(x, y, 1, 1);
    return box;
}

// Uses the same alpha threshold as Ink, so faint antialiased fringes do not count; each comparison
// adds 0 or 1.
int InkCount(const TBitmap &bitmap)
{
    int n = 0;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            n += (bitmap.Pixel(x, y) >> 24) > 64;
    return n;
}

// Alignment, wrapping, weight and direction are left at the defaults of TTextStyle, so a test that
// depends on one of them has to set it.
TTextStyle Style()
{
    TTextStyle s;
    s.family = QStringLiteral("Calibri");
    s.pixelSize = kSize;
    s.color = TAlphaColors::Black;
    return s;
}

// Names a physical side on either axis, whatever the reading direction: Start is left or top, End
// is right or bottom.
enum class Edge { Start, Middle, End };

struct AlignCase {
    const char *name;
    TTextAlign align;
    TTextVAlign vAlign;
    // Swaps the sides that Leading and Trailing mean and nothing else: a Leading row with this set
    // expects Edge::End, while Center and the vertical alignment stay as they are.
    bool rightToLeft;
    Edge horizontal; // where the ink sits: left, centre, right
    Edge vertical;   // top, centre, bottom
};

void PrintTo(const AlignCase &c, std::ostream *os)
{
    *os << c.name;
}

class TextAlignment : public testing::TestWithParam<AlignCase> {};

TEST_P(TextAlignment, InkSitsAtTheRequestedPlaceInsideTheRect)
{
    const AlignCase c = GetParam();
    // Lies 20 pixels inside the bitmap at the sides and 10 at top and bottom, so ink that escapes
    // still lands on pixels that Ink can see.
    const QRectF rect(20, 10, 260, 100);
    TBitmap bitmap(300, 120);
    TTextStyle style = Style();
    style.align = c.align;
    style.vAlign = c.vAlign;
    style.rightToLeft = c.rightToLeft;
    DrawText(bitmap, rect, QStringLiteral("Hello"), style);

    const QRect ink = Ink(bitmap);
    // The measurements below mean nothing for a null box, so the test stops here.
    ASSERT_FALSE(ink.isNull()) << "nothing was drawn";
    EXPECT_TRUE(rect.toAlignedRect().contains(ink)) << "ink escapes the rect";
    EXPECT_LT(ink.width(), rect.width() / 2) << "short text should be compact";

    const qreal inkLeft = ink.left();
    // QRect::right() is the last pixel inside, one less than the edge that QRectF::right() gives;
    // adding 1 makes the two comparable. The same holds for bottom() below.
    const qreal inkRight = ink.right() + 1;
    const qreal inkCenterX = (inkLeft + inkRight) / 2;
    switch (c.horizontal) {
    // The slack of 4 pixels allows for the gap between a glyph's ink and the edge of its advance
    // width.
    case Edge::Start: EXPECT_NEAR(inkLeft, rect.left(), 4); break;
    case Edge::Middle: EXPECT_NEAR(inkCenterX, rect.center().x(), 3); break;
    case Edge::End: EXPECT_NEAR(inkRight, rect.right(), 4); break;
    }

    const qreal inkTop = ink.top();
    const qreal inkBottom = ink.bottom() + 1;
    const qreal inkCenterY = (inkTop + inkBottom) / 2;
    switch (c.vertical) {
    // A line has room above and below its letters, so the ink need only begin within 10 pixels of
    // the edge. It cannot lie beyond the edge, as the containment check has already shown.
    case Edge::Start: EXPECT_LT(inkTop - rect.top(), kSize * 0.5); break;
    case Edge::Middle: EXPECT_NEAR(inkCenterY, rect.center().y(), kSize * 0.2); break;
    case Edge::End: EXPECT_LT(rect.bottom() - inkBottom, kSize * 0.5); break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextAlignment,
    testing::Values(
        AlignCase{"LeadingTop", TTextAlign::Leading, TTextVAlign::Top, false, Edge::Start, Edge::Start},
        AlignCase{"CenterCenter", TTextAlign::Center, TTextVAlign::Center, false, Edge::Middle, Edge::Middle},
        AlignCase{"TrailingBottom", TTextAlign::Trailing, TTextVAlign::Bottom, false, Edge::End, Edge::End},
        AlignCase{"LeadingBottom", TTextAlign::Leading, TTextVAlign::Bottom, false, Edge::Start, Edge::End},
        AlignCase{"TrailingTop", TTextAlign::Trailing, TTextVAlign::Top, false, Edge::End, Edge::Start},
        AlignCase{"RtlLeadingTop", TTextAlign::Leading, TTextVAlign::Top, true, Edge::End, Edge::Start},
        AlignCase{"RtlTrailingCenter", TTextAlign::Trailing, TTextVAlign::Center, true, Edge::Start, Edge::Middle},
        AlignCase{"RtlCenterBottom", TTextAlign::Center, TTextVAlign::Bottom, true, Edge::Middle, Edge::End}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TextDraw, WordWrapBreaksOntoSeveralLines)
{
    const QString text = QStringLiteral("one two three four five six seven eight");
    const QRectF rect(0, 0, 90, 200);
    TBitmap wrapped(100, 200), single(100, 200);
    TTextStyle style = Style();

    style.wordWrap = true;
    DrawText(wrapped, rect, text, style);
    style.wordWrap = false;
    DrawText(single, rect, text, style);

    const QRect w = Ink(wrapped);
    const QRect s = Ink(single);
    // The wrapped ink must be taller than 60 pixels and the single line lower than 30, so the two
    // limits cannot both be met by the same layout.
    EXPECT_GT(w.height(), 3 * kSize) << "expected at least four lines";
    EXPECT_LT(s.height(), 1.5 * kSize) << "without wrap the text stays on one line";
    EXPECT_TRUE(rect.toAlignedRect().contains(w));
}

TEST(TextDraw, NewlineStartsANewLine)
{
    TBitmap one(200, 100), two(200, 100);
    DrawText(one, QRectF(0, 0, 200, 100), QStringLiteral("Ab Cd"), Style());
    DrawText(two, QRectF(0, 0, 200, 100), QStringLiteral("Ab\nCd"), Style());
    // Both strings have the same letters, so the extra height comes from the second line. The 12
    // pixels asked for are less than a full line, which leaves room for the metrics of the font.
    EXPECT_GT(Ink(two).height(), Ink(one).height() + kSize * 0.6);
}

TEST(TextDraw, BlankLinesAroundTheTextTakeNoRoomWhenCentredOrBottomAligned)
{
    // Each text must come out exactly where its lines without the blank ones
    // do; a text that ends with a line break (each line followed by one) is the
    // common case.
    struct Row {
        const char *name;
        TTextVAlign vAlign;
        QString text;
        // If the final break of "Big Logo\nText\n" counted, the block would have three lines and
        // sit half a line higher when centred, and the images would differ.
        QString same; // draws the same pixels
    } rows[] = {
        {"centred, final break", TTextVAlign::Center, "Big Logo\nText\n", "Big Logo\nText"},
        {"centred, blank lines both sides", TTextVAlign::Center, "\n \nBig Logo\nText\n\n", "Big Logo\nText"},
        {"centred, blank line inside counts", TTextVAlign::Center, "Big\n\nText\n", "Big\n\nText"},
        {"bottom, final breaks", TTextVAlign::Bottom, "Text\n\n", "Text"},
        {"top, final break", TTextVAlign::Top, "Text\n", "Text"},
        {"top, a leading blank line still counts", TTextVAlign::Top, "\nText", "\nText"},
    };
    for (const Row &r : rows) {
        // The rows share one test, so the trace is what names the failing row.
        SCOPED_TRACE(r.name);
        TTextStyle style = Style();
        style.bold = true;
        style.wordWrap = true;
        style.align = TTextAlign::Center;
        style.vAlign = r.vAlign;
        TBitmap a(200, 120), b(200, 120);
        DrawText(a, QRectF(0, 0, 200, 120), r.text, style);
        DrawText(b, QRectF(0, 0, 200, 120), r.same, style);
        EXPECT_EQ(a.image(), b.image());
    }

    // Two centred lines with a final break sit in the middle of the area.
    TTextStyle style = Style();
    style.align = TTextAlign::Center;
    style.vAlign = TTextVAlign::Center;
    TBitmap bitmap(200, 120);
    DrawText(bitmap, QRectF(0, 0, 200, 120), QStringLiteral("Big Logo\nText\n"), style);
    const QRect ink = Ink(bitmap);
    // Counting the empty last line would shift the ink by half a line, roughly 10 pixels or more
    // at this size, which is well outside the 5 allowed.
    EXPECT_NEAR(ink.center().y(), 60, kSize * 0.25);

    // The leading blank line above pushes top-aligned text down by a line.
    TBitmap plain(200, 120), pushed(200, 120);
    style.vAlign = TTextVAlign::Top;
    DrawText(plain, QRectF(0, 0, 200, 120), QStringLiteral("Text"), style);
    DrawText(pushed, QRectF(0, 0, 200, 120), QStringLiteral("\nText"), style);
    EXPECT_GT(Ink(pushed).top(), Ink(plain).top() + kSize * 0.8);

    // Blanks only: nothing.
    TBitmap blank(200, 120);
    DrawText(blank, QRectF(0, 0, 200, 120), QStringLiteral(" \n  \n"), style);
    EXPECT_TRUE(Ink(blank).isNull());
}

TEST(TextDraw, AClipWiderThanTheRectLetWrappedLinesRunPastIt)
{
    // Word wrap makes three lines that do not fit a rect one line high.
    const QString text = QStringLiteral("one two three four five six");
    // Covers y 10 to 35, so 34 is the last pixel row inside it; the limits on the ink below rest
    // on that.
    const QRectF rect(10, 10, 100, 25);
    TTextStyle style = Style();
    style.wordWrap = true;
    TBitmap cut(120, 120), whole(120, 120), tall(120, 120);
    DrawText(cut, rect, text, style);
    DrawText(whole, rect, text, style, QRectF(0, 0, 120, 120));
    // Has the same left, top and width as rect, so the lines break at the same words, and its
    // bottom at 120 matches the wider clip. Only then can the two images be equal.
    DrawText(tall, QRectF(10, 10, 100, 110), text, style);
    EXPECT_LE(Ink(cut).bottom(), 34);
    EXPECT_GT(Ink(whole).height(), 2 * kSize);
    EXPECT_EQ(whole.image(), tall.image()); // as if the rect had room

    // Ink never leaves the clip.
    TBitmap clipped(120, 120);
    DrawText(clipped, rect, text, style, QRectF(0, 0, 120, 50));
    EXPECT_LE(Ink(clipped).bottom(), 49);
    // Together with the check above this shows that the clip, ending at 50, sets the limit and not
    // the rect, which ends at 35.
    EXPECT_GT(Ink(clipped).bottom(), 34);
}

TEST(TextDraw, OverlongTextIsClippedToTheRect)
{
    TBitmap bitmap(200, 60);
    // Centred text that is too long overflows on both sides, and the bitmap has free columns left
    // and right of the rect where such ink would show.
    const QRectF rect(50, 10, 60, 30);
    TTextStyle style = Style();
    style.align = TTextAlign::Center;
    DrawText(bitmap, rect, QStringLiteral("a very long line that cannot fit"), style);
    const QRect ink = Ink(bitmap);
    ASSERT_FALSE(ink.isNull());
    EXPECT_TRUE(rect.toAlignedRect().contains(ink));
}

TEST(TextDraw, UsesColourAndSize)
{
    TBitmap small(300, 100), large(300, 100);
    TTextStyle style = Style();
    style.color = 0xFF2040E0;
    DrawText(small, QRectF(0, 0, 300, 100), QStringLiteral("Hxxxx"), style);
    style.pixelSize = 2 * kSize;
    DrawText(large, QRectF(0, 0, 300, 100), QStringLiteral("Hxxxx"), style);

    // A stem pixel of the H is fully covered and has exactly the text colour.
    bool foundSolid = false;
    // Searches the larger text, where a stem is wide enough to cover whole pixels; thinner strokes
    // may be antialiased throughout and miss the exact colour.
    for (int y = 0; y < 100 && !foundSolid; ++y)
        for (int x = 0; x < 300 && !foundSolid; ++x)
            foundSolid = large.Pixel(x, y) == 0xFF2040E0;
    EXPECT_TRUE(foundSolid);

    // Ink boxes are whole pixels, so doubling the size gives a ratio only near 2. The cast keeps
    // the division from being done in integers.
    EXPECT_NEAR(double(Ink(large).height()) / Ink(small).height(), 2.0, 0.3);
    EXPECT_NEAR(double(Ink(large).width()) / Ink(small).width(), 2.0, 0.3);
}

TEST(TextDraw, BoldInksMore)
{
    TBitmap regular(300, 60), bold(300, 60);
    TTextStyle style = Style();
    DrawText(regular, QRectF(0, 0, 300, 60), QStringLiteral("Photo show"), style);
    style.bold = true;
    DrawText(bold, QRectF(0, 0, 300, 60), QStringLiteral("Photo show"), style);
    // Compares counts because bold mainly thickens the strokes, which the ink box would hardly
    // show. The factor demands at least a tenth more ink.
    EXPECT_GT(InkCount(bold), InkCount(regular) * 1.1);
}

TEST(TextDraw, NothingToDrawLeavesBitmapAlone)
{
    TBitmap bitmap(50, 50);
    // An empty string and then a rect of zero width go to the same bitmap, so ink from either call
    // would fail the check.
    DrawText(bitmap, QRectF(0, 0, 50, 50), QString(), Style());
    DrawText(bitmap, QRectF(10, 10, 0, 20), QStringLiteral("x"), Style());
    EXPECT_TRUE(Ink(bitmap).isNull());
}

} // namespace
} // namespace orb
