/*
 * Runs path strings through ParseSvgPath and compares the result with expectations written out by
 * hand. One table of shapes must parse and is judged by its bounding box and by points inside and
 * outside; a second table of malformed strings must give an error, its position and an empty path.
 * Separate tests count path elements for degenerate arcs, sample points along an ellipse, try
 * blank data, and hand a parsed square to FillPath so that parsing and filling are checked
 * together.
 */
#include "platform/raster/FillPath.h"
#include "platform/raster/SvgPath.h"

#include <QLineF>
#include <QRectF>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace orb {
namespace {

struct ShapeCase {
    // Becomes the last part of the test name, so googletest needs it to be unique within its
    // instantiation and made of letters, digits and underscores.
    const char *name;
    // A number ends where the next character cannot continue it, so "M.5.5L10.5.5 10.5 1e1-5e-1
    // 10z" holds the points (0.5, 0.5), (10.5, 0.5), (10.5, 10) and (-0.5, 10).
    const char *data;
    // Given as x, y, width and height: {10, 20, 100, 50} reaches to 110 on the right and 70 at the
    // bottom.
    QRectF bounds;
    std::vector<QPointF> inside;
    std::vector<QPointF> outside;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// ShapeCase; without it a failing case would be printed as raw bytes.
void PrintTo(const ShapeCase &c, std::ostream *os)
{
    *os << c.name << ": " << c.data;
}

class SvgShapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(SvgShapes, BoundsAndContainment)
{
    const ShapeCase c = GetParam();
    const TSvgPathResult r = ParseSvgPath(QString::fromLatin1(c.data));
    // Stops on a failed parse, since checking the box and points of a missing path would only bury
    // the real error.
    ASSERT_TRUE(r.ok) << r.error.toStdString() << " at " << r.position;
    EXPECT_TRUE(r.error.isEmpty());

    // boundingRect follows the curve itself, while controlPointRect would also take in control
    // points. QPainterPath holds arcs as cubic curves, which only approximate a circle, hence the
    // tolerance.
    const QRectF b = r.path.boundingRect();
    EXPECT_NEAR(b.left(), c.bounds.left(), 0.05);
    EXPECT_NEAR(b.top(), c.bounds.top(), 0.05);
    EXPECT_NEAR(b.right(), c.bounds.right(), 0.05);
    EXPECT_NEAR(b.bottom(), c.bounds.bottom(), 0.05);
    // contains() treats an open subpath as closed. In "M10 10 l10 0 l0 10 z l0 -10" the last line
    // starts at (10, 10) again, so it stretches the box up to y 0 but adds no area.
    for (const QPointF &p : c.inside)
        EXPECT_TRUE(r.path.contains(p)) << "expected inside: " << p.x() << "," << p.y();
    for (const QPointF &p : c.outside)
        EXPECT_FALSE(r.path.contains(p)) << "expected outside: " << p.x() << "," << p.y();
}

// The arc cases use the circle of radius 50 through (10,80) and (90,80): its
// centre is (50,50) or (50,110), and the flags choose which and which part.
INSTANTIATE_TEST_SUITE_P(
    Lines, SvgShapes,
    testing::Values(
        ShapeCase{"Rectangle",
                  "M10 20 L110 20 L110 70 L10 70 Z",
                  {10, 20, 100, 50},
                  {{11, 21}, {109, 69}, {60, 45}},
                  {{9, 45}, {111, 45}, {60, 19}, {60, 71}}},
        ShapeCase{"CommasAndNoSpaces", "M10,20L110,20,110,70,10,70Z", {10, 20, 100, 50}, {{60, 45}}, {{5, 5}}},
        ShapeCase{"ImplicitLineAfterMove", "M10 20 110 20 110 70 10 70 z", {10, 20, 100, 50}, {{60, 45}}, {{5, 5}}},
        ShapeCase{"RelativeRectangle", "m10 20 l100 0 l0 50 l-100 0 z", {10, 20, 100, 50}, {{60, 45}}, {{5, 5}}},
        ShapeCase{"RelativeImplicitLine", "m10 20 100 0 0 50 -100 0 z", {10, 20, 100, 50}, {{60, 45}}, {{5, 5}}},
        ShapeCase{"CompactNumbers", "M.5.5L10.5.5 10.5 1e1-5e-1 10z", {-0.5, 0.5, 11, 9.5}, {{5, 2}}, {{5, 12}}},
        ShapeCase{"DrawingAfterCloseStartsAtSubpathStart",
                  "M10 10 l10 0 l0 10 z l0 -10",
                  {10, 0, 10, 20},
                  {{18, 12}},
                  {{12, 18}}},
        ShapeCase{"TwoSubpaths",
                  "M0 0 L10 0 L10 10 L0 10 Z M20 0 L30 0 L30 10 L20 10 Z",
                  {0, 0, 30, 10},
                  {{5, 5}, {25, 5}},
                  {{15, 5}}}),
    [](const auto &info) { return std::string(info.param.name); });

// With a half chord of 40 and radius 50 the centre lies sqrt(2500 - 1600) = 30 above or below the
// chord, which gives the boxes of the small and large arcs. Flags of 2 and 0.5 expect the same box
// as 0. Radii that cannot span the chord grow by a common factor: over a chord of 100, radii 1 and
// 1 become 50 and 50, while 2 and 1 become 50 and 25.
INSTANTIATE_TEST_SUITE_P(
    Arcs, SvgShapes,
    testing::Values(
        ShapeCase{
            "UpperSemicircle", "M0 50 A50 50 0 0 1 100 50 Z", {0, 0, 100, 50}, {{50, 5}, {15, 40}}, {{50, 55}, {5, 5}}},
        ShapeCase{"LowerSemicircle", "M0 50 A50 50 0 0 0 100 50 Z", {0, 50, 100, 50}, {{50, 95}}, {{50, 45}, {5, 95}}},
        ShapeCase{"SweepTwoCountsAsZero", "M0 50 A50 50 0 0 2 100 50 Z", {0, 50, 100, 50}, {{50, 95}}, {{50, 45}}},
        ShapeCase{"RelativeArc", "m0 50 a50 50 0 0 1 100 0 z", {0, 0, 100, 50}, {{50, 5}}, {{50, 55}}},
        ShapeCase{"SmallArcSweep1", "M10 80 A50 50 0 0 1 90 80 Z", {10, 60, 80, 20}, {{50, 62}}, {{50, 55}, {50, 85}}},
        ShapeCase{
            "LargeArcSweep1", "M10 80 A50 50 0 1 1 90 80 Z", {0, 0, 100, 80}, {{50, 2}, {2, 50}, {98, 50}}, {{50, 85}}},
        ShapeCase{"LargeFlagTwoIsSmall", "M10 80 A50 50 0 2 1 90 80 Z", {10, 60, 80, 20}, {{50, 62}}, {{50, 55}}},
        ShapeCase{"LargeFlagHalfIsSmall", "M10 80 A50 50 0 0.5 1 90 80 Z", {10, 60, 80, 20}, {{50, 62}}, {{50, 55}}},
        ShapeCase{"SmallArcSweep0", "M10 80 A50 50 0 0 0 90 80 Z", {10, 80, 80, 20}, {{50, 98}}, {{50, 75}}},
        ShapeCase{"LargeArcSweep0", "M10 80 A50 50 0 1 0 90 80 Z", {0, 80, 100, 80}, {{50, 158}, {2, 110}}, {{50, 75}}},
        ShapeCase{"RadiiTooSmallAreScaledUp", "M0 0 A1 1 0 0 1 100 0 Z", {0, -50, 100, 50}, {{50, -45}}, {{50, 5}}},
        ShapeCase{"EllipseRadiiScaleTogether", "M0 0 A2 1 0 0 1 100 0 Z", {0, -25, 100, 25}, {{50, -20}}, {{50, -30}}},
        ShapeCase{"RotatedEllipse", "M0 0 A20 10 90 0 1 0 40 Z", {0, 0, 10, 40}, {{8, 20}}, {{-2, 20}, {12, 20}}},
        ShapeCase{"NegativeRadiiUseMagnitude", "M0 50 A-50 -50 0 0 1 100 50 Z", {0, 0, 100, 50}, {{50, 5}}, {{50, 55}}},
        ShapeCase{"FullCircleFromTwoArcs",
                  "M0 50 A50 50 0 0 1 100 50 A50 50 0 0 1 0 50 Z",
                  {0, 0, 100, 100},
                  {{50, 50}, {50, 95}, {50, 5}},
                  {{5, 5}, {95, 95}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SvgArc, ZeroRadiusIsAStraightLine)
{
    // One zero radius is enough, whichever it is, and the large flag in the second string must
    // make no difference.
    for (const char *data : {"M0 0 A0 10 0 0 1 100 50", "M0 0 A10 0 0 1 1 100 50"}) {
        const TSvgPathResult r = ParseSvgPath(QString::fromLatin1(data));
        ASSERT_TRUE(r.ok) << data;
        // The move and one line; a curve would have added three elements.
        ASSERT_EQ(r.path.elementCount(), 2) << data;
        EXPECT_TRUE(r.path.elementAt(1).isLineTo()) << data;
        EXPECT_EQ(QPointF(r.path.elementAt(1)), QPointF(100, 50)) << data;
    }
}

TEST(SvgArc, ArcToTheCurrentPointAddsNothing)
{
    // Equal end points do not fix a centre, so even with the large flag set no full circle may
    // appear. The one element left is the move.
    const TSvgPathResult r = ParseSvgPath(QStringLiteral("M5 5 A10 10 0 1 1 5 5"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.path.elementCount(), 1);
}

TEST(SvgArc, CurveStaysOnTheEllipse)
{
    // Rotated 30 degrees, sampled along the whole arc: every point must sit on
    // the ellipse (x'/40)^2 + (y'/20)^2 = 1 in its own axes around its centre.
    const TSvgPathResult r = ParseSvgPath(QStringLiteral("M-40 0 A40 20 0 1 1 40 0"));
    ASSERT_TRUE(r.ok);
    // Takes 51 samples, both ends included, since i / 50.0 runs from 0 to 1.
    for (int i = 0; i <= 50; ++i) {
        const QPointF p = r.path.pointAtPercent(i / 50.0);
        // The chord from (-40, 0) to (40, 0) is the whole major axis, so the centre is the origin
        // and p needs no shift.
        const qreal v = (p.x() / 40) * (p.x() / 40) + (p.y() / 20) * (p.y() / 20);
        // The value grows with the square of the distance from the centre, so 0.002 allows a
        // deviation of about 0.1 percent.
        EXPECT_NEAR(v, 1.0, 0.002) << "at " << p.x() << "," << p.y();
    }
    EXPECT_EQ(r.path.currentPosition(), QPointF(40, 0));
}

TEST(SvgPath, BlankDataIsAnEmptyPath)
{
    for (const char *data : {"", "   ", "\n\t"}) {
        const TSvgPathResult r = ParseSvgPath(QString::fromLatin1(data));
        // A malformed string also yields an empty path, so ok is what tells blank data from an
        // error.
        EXPECT_TRUE(r.ok) << '"' << data << '"';
        EXPECT_TRUE(r.path.isEmpty());
    }
}

TEST(SvgPath, FillsOnABitmap)
{
    const TSvgPathResult r = ParseSvgPath(QStringLiteral("M10 10 L30 10 L30 30 L10 30 Z"));
    ASSERT_TRUE(r.ok);
    TBitmap bitmap(40, 40);
    FillPath(bitmap, r.path, TAlphaColors::Royalblue);
    // The edges lie on whole pixels, so there is no partial coverage: a square from 10 to 30 fills
    // pixels 10 to 29 in full and leaves 9 and 30 untouched.
    EXPECT_EQ(bitmap.Pixel(10, 10), TAlphaColors::Royalblue);
    EXPECT_EQ(bitmap.Pixel(29, 29), TAlphaColors::Royalblue);
    EXPECT_EQ(bitmap.Pixel(30, 20), 0u);
    EXPECT_EQ(bitmap.Pixel(9, 20), 0u);
}

struct BadCase {
    const char *data;
    // Zero-based offset into data. Where something is missing at the end it equals the length, as
    // 4 for "M 10"; an unknown command or an overflowing number is reported at its first
    // character.
    qsizetype position; // where the error is reported
};

void PrintTo(const BadCase &c, std::ostream *os)
{
    *os << '"' << c.data << '"';
}

class SvgMalformed : public testing::TestWithParam<BadCase> {};

TEST_P(SvgMalformed, ReportsAnErrorInsteadOfAPath)
{
    const BadCase c = GetParam();
    const TSvgPathResult r = ParseSvgPath(QString::fromLatin1(c.data));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(static_cast<bool>(r));
    EXPECT_FALSE(r.error.isEmpty());
    // Must hold even when valid commands came before the error, as in "M 0 0 L 5 5 #", so that a
    // caller cannot draw half a shape.
    EXPECT_TRUE(r.path.isEmpty());
    EXPECT_EQ(r.position, c.position) << r.error.toStdString();
}

// There is no name generator here, so the cases are numbered in this order and a failure is
// recognised by the text that PrintTo writes.
INSTANTIATE_TEST_SUITE_P(Cases, SvgMalformed,
                         testing::Values(BadCase{"L 10 10", 0},   // must start with a move
                                         BadCase{"10 10", 0},     // no command at all
                                         BadCase{"M 10", 4},      // missing y
                                         BadCase{"M 10 10 L", 9}, // missing arguments
                                         BadCase{"M 10 10 L 5", 11},
                                         BadCase{"M0 0 A 5 5 0 0 1 20", 19},              // arc needs seven numbers
                                         BadCase{"M 10 10 C 1 2 3 4 5 6", 8},             // unsupported command
                                         BadCase{"M 10 10 X", 8}, BadCase{"M 10,,10", 5}, // double comma
                                         BadCase{"M,10 10", 1},           // comma before the first number
                                         BadCase{"M 10 10,", 8},          // trailing comma
                                         BadCase{"M 10 10 L 5 5, Z", 15}, // comma before a command
                                         BadCase{"M 1e 2", 4},            // exponent without digits
                                         BadCase{"M - 5 5", 2},           // lone sign
                                         BadCase{"M 1e999 0", 2},         // not a finite number
                                         BadCase{"M 0 0 Z 5 5", 8},       // numbers after Z
                                         BadCase{"M 0 0 L 5 5 #", 12}));

} // namespace
} // namespace orb
