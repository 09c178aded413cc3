// The animated logo's text as the camera sees it: every tile of the default
// text lands where a full-screen window of the usual shapes shows it whole.
#include "effects/framework/PlainShowOptions.h"
#include "effects/logo/Unit2.h"
#include "platform/clock/ProgramClock.h"
#include "platform/render/SceneRenderer.h"

#include <QVector4D>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace orb;

namespace {

// Where a landed tile of the point (x, y) lies: its centre at depth 20, 2.5
// scene units per pixel of the text area, 5 x 4 at scale 0.5.
struct Tile {
    QVector3D centre;
    float halfWidth = 1.25f, halfHeight = 1.0f;
};

Tile TileOf(const TPointF &p)
{
    return {QVector3D((p.X - 100) * 2.5f, (p.Y - 60) * 2.5f, 20)};
}

// Normalised device coordinates of a world point (-1..1 across the frame).
QVector3D Ndc(const QMatrix4x4 &viewProjection, const QVector3D &world)
{
    const QVector4D clip = viewProjection * QVector4D(world, 1);
    return clip.toVector3DAffine();
}

} // namespace

TEST(LogoInView, EveryTileOfTheDefaultTextIsWhollyOnScreen)
{
    programClock().reset();
    RandomSeed(4);
    PlainShowOptions opts; // the memo's default text, "Big Logo" and "Text", each line ending with a break
    TForm2 w(&opts);
    w.ResetValues();
    ASSERT_GT(w.FText.size(), 300u);
    TCamera *camera = w.Viewport3D1->CurrentCamera();
    ASSERT_NE(camera, nullptr);

    struct Screen {
        const char *name;
        float aspect;
    } screens[] = {
        {"16:9", 16.0f / 9}, {"21:9", 21.0f / 9}, {"16:10", 16.0f / 10}, {"4:3", 4.0f / 3}, {"5:4", 5.0f / 4}};
    for (const Screen &s : screens) {
        SCOPED_TRACE(s.name);
        const QMatrix4x4 vp = SceneRenderer::projectionMatrix(camera->AngleOfView, s.aspect) * camera->ViewMatrix();
        int outside = 0;
        float lowest = 1, highest = -1; // the tiles' vertical extent in NDC
        for (const TPointF &p : w.FText) {
            const Tile t = TileOf(p);
            bool in = true;
            for (float dx : {-t.halfWidth, t.halfWidth})
                for (float dy : {-t.halfHeight, t.halfHeight}) {
                    const QVector3D n = Ndc(vp, t.centre + QVector3D(dx, dy, 0));
                    in = in && std::abs(n.x()) <= 1 && std::abs(n.y()) <= 1;
                    lowest = std::min(lowest, n.y());
                    highest = std::max(highest, n.y());
                }
            outside += !in;
        }
        EXPECT_EQ(outside, 0) << "of " << w.FText.size() << " tiles";
        // The two lines stand in the middle: as much room above as below.
        EXPECT_NEAR(lowest + highest, 0, 0.1);
    }
}
