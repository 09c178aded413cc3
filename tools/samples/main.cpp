// orbelin-samples: writes a folder of made-up photos (JPEG) to try Orbelin on:
// drawn scenes that look like photos (mountains over a lake, a beach, wooded
// hills, a city at night, a meadow, dunes), each with a sensor's fine grain,
// in landscape and portrait, baseline and progressive. The file names say the
// scene: 001_mountain_lake.jpg, 002_seaside.jpg, ...
//
//   orbelin-samples --out DIR [--count N] [--megapixels MIN[-MAX]] [--seed N]
#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <random>
#include <vector>

namespace {

using Rng = std::mt19937;

// Each call takes numbers from the generator that the whole run shares, so adding, dropping or
// moving one call changes everything drawn after it, in this photo and the later ones, for the
// same seed.
double uniform(Rng &rng, double lo = 0, double hi = 1)
{
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

// Blends channel by channel: t = 0 gives a, t = 1 gives b. Nothing clamps t, so callers keep it
// within 0..1. Alpha is not carried over: the result is opaque.
QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// A ridge line across the picture by midpoint displacement: heights (0..1 of
// the picture's height, from the top) at 2^levels + 1 even steps.
std::vector<double> ridge(Rng &rng, double base, double roughness, int levels = 8)
{
    // A power of two plus one, so every halving of the step lands on a whole index. With 8 levels
    // there are 257 heights and the first step is 256.
    const int n = (1 << levels) + 1;
    std::vector<double> y(std::size_t(n), base);
    y.front() = base + uniform(rng, -roughness, roughness);
    y.back() = base + uniform(rng, -roughness, roughness);
    double amp = roughness;
    // Each pass sets the points midway between known ones to their neighbours' average plus a
    // random shift, then halves the step. With 257 points the first pass sets index 128, the
    // second 64 and 192 with 0.55 of the shift. Coarse steps must come first, because finer ones
    // read what they set. Shifts add up, so a height can end further from base than roughness.
    for (int step = n - 1; step > 1; step /= 2, amp *= 0.55)
        for (int i = step / 2; i < n; i += step)
            y[std::size_t(i)] =
                (y[std::size_t(i - step / 2)] + y[std::size_t(i + step / 2)]) / 2 + uniform(rng, -amp, amp);
    return y;
}

// The area below a ridge, as a path in pixels.
QPainterPath below(const std::vector<double> &y, int w, int h)
{
    // Picture y grows downwards, so the area below the ridge runs from its line to y = h. The path
    // starts at the bottom left corner, follows the ridge and returns by the bottom right. It
    // needs at least two heights, as it divides by their number less one.
    QPainterPath path(QPointF(0, h));
    for (std::size_t i = 0; i < y.size(); ++i)
        path.lineTo(double(w) * double(i) / double(y.size() - 1), y[i] * h);
    path.lineTo(w, h);
    path.closeSubpath();
    return path;
}

// Fills the whole picture, not just the part above the horizon: past the gradient's end its last
// colour goes on, so whatever a scene leaves uncovered below shows low. It paints over everything,
// so it comes first.
void sky(QPainter &p, int w, int h, double horizon, const QColor &top, const QColor &low)
{
    QLinearGradient g(0, 0, 0, h * horizon);
    g.setColorAt(0, top);
    g.setColorAt(1, low);
    p.fillRect(QRectF(0, 0, w, h), g);
}

// The glow reaches six radii out, fading from 0.55 opacity to none in the same hue, and the
// brighter disc goes on top of it. The painter is left without a pen and with the disc's brush.
// city() uses this for its moon too.
void sun(QPainter &p, QPointF at, double r, const QColor &colour)
{
    QRadialGradient glow(at, r * 6);
    QColor c = colour, clear = colour;
    c.setAlphaF(0.55f);
    clear.setAlphaF(0);
    glow.setColorAt(0, c);
    glow.setColorAt(1, clear);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(at, r * 6, r * 6);
    p.setBrush(colour.lighter(130));
    p.drawEllipse(at, r, r);
}

// Each cloud is seven translucent puffs scattered around one centre, five times wider than high;
// where they overlap the white builds up. Centres may lie a tenth of the width outside, so some
// clouds are cut by the picture's edge. top must not exceed bottom.
void clouds(QPainter &p, Rng &rng, int w, int h, double top, double bottom, int count)
{
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const QPointF c(w * uniform(rng, -0.1, 1.1), h * uniform(rng, top, bottom));
        const double rx = w * uniform(rng, 0.06, 0.16);
        for (int k = 0; k < 7; ++k) {
            const QPointF at = c + QPointF(uniform(rng, -rx, rx), uniform(rng, -rx, rx) * 0.2);
            const double r = rx * uniform(rng, 0.35, 0.7);
            QRadialGradient g(at, r);
            g.setColorAt(0, QColor(255, 255, 255, 150));
            g.setColorAt(1, QColor(255, 255, 255, 0));
            p.setBrush(g);
            // The gradient is round but the ellipse is flatter: the sides fade to nothing, while
            // the top and bottom stop at 0.55 of the radius, where alpha is still about 67.
            p.drawEllipse(at, r, r * 0.55);
        }
    }
}

// Mountains in layers fading into the haze, over a lake that mirrors them.
void mountains(QPainter &p, Rng &rng, int w, int h)
{
    const bool dusk = uniform(rng) < 0.5;
    const QColor top = dusk ? QColor(38, 52, 110) : QColor(70, 130, 200);
    const QColor haze = dusk ? QColor(245, 160, 110) : QColor(200, 220, 235);
    const double water = uniform(rng, 0.68, 0.78);
    sky(p, w, h, water, top, haze);
    sun(p, QPointF(w * uniform(rng, 0.2, 0.8), h * water * uniform(rng, 0.45, 0.8)), std::min(w, h) * 0.035,
        dusk ? QColor(255, 200, 120) : QColor(255, 250, 230));
    if (!dusk)
        clouds(p, rng, w, h, 0.05, 0.35, 4);
    const QColor rock = dusk ? QColor(60, 40, 70) : QColor(40, 70, 60);
    // The land gets its own transparent image, so that the sky shows above the ridges and the lake
    // can mirror the land without the sky. It ends just past the waterline, which cuts off the
    // paths that below() runs down to h.
    QImage land(w, int(std::ceil(h * water)) + 1, QImage::Format_ARGB32_Premultiplied);
    land.fill(Qt::transparent);
    {
        // Lives in its own block so that painting on land has ended before the image is drawn and
        // mirrored.
        QPainter l(&land);
        l.setRenderHint(QPainter::Antialiasing);
        l.setPen(Qt::NoPen);
        const int layers = 4;
        // Far to near, so that nearer ridges cover those behind. From the first layer to the last
        // the base drops from 0.38 to 0.08 above the water, the ridge gets smoother, and the
        // colour goes from 35% rock to pure rock.
        for (int i = 0; i < layers; ++i) {
            const double depth = double(i) / (layers - 1); // 0 far, 1 near
            const auto y = ridge(rng, water - 0.38 + 0.3 * depth + uniform(rng, -0.03, 0.03), 0.16 - 0.06 * depth);
            QColor c = mix(haze, rock, 0.35 + 0.65 * depth);
            QLinearGradient g(0, h * (water - 0.4), 0, h * water);
            g.setColorAt(0, c.lighter(115));
            g.setColorAt(1, c.darker(130));
            l.setBrush(g);
            l.drawPath(below(y, w, h));
        }
    }
    p.drawImage(0, 0, land);
    // The lake: the land mirrored, darker, broken by ripples.
    const int lakeTop = int(h * water);
    // The lake is opaque and covers the rows of land that reach past the waterline. With h = 1000
    // and water = 0.7004, land has 702 rows and the lake starts at 700, so two rows vanish under
    // it.
    QLinearGradient lake(0, lakeTop, 0, h);
    lake.setColorAt(0, mix(haze, top, 0.3));
    lake.setColorAt(1, top.darker(160));
    p.fillRect(QRectF(0, lakeTop, w, h - lakeTop), lake);
    p.setOpacity(0.55);
    // Flipped top to bottom, the land has its waterline in row 0, so the reflection starts at the
    // shore. The source is as many rows as the lake is high, which keeps the scale: with h = 1000
    // and the lake from 700, the 300 rows nearest the water are used.
    p.drawImage(QRectF(0, lakeTop, w, h - lakeTop), land.mirrored(false, true),
                QRectF(0, 0, w, std::min(double(land.height()), double(h - lakeTop))));
    // Opacity stays set on the painter; without this the ripples would be drawn at 0.55 of their
    // own faint alpha.
    p.setOpacity(1);
    p.setPen(QPen(QColor(255, 255, 255, 40), std::max(1.0, h / 600.0)));
    for (int i = 0; i < 60; ++i) {
        // The power crowds ripples towards the far shore, as perspective does: a draw of 0.5 lands
        // a third of the way down the lake.
        const double y = lakeTop + (h - lakeTop) * std::pow(uniform(rng), 1.6);
        const double x = w * uniform(rng), len = w * uniform(rng, 0.02, 0.12);
        p.drawLine(QPointF(x, y), QPointF(x + len, y));
    }
}

// A beach under a summer sky: clouds, a sea with sparkles, sand and surf.
void seaside(QPainter &p, Rng &rng, int w, int h)
{
    const double horizon = uniform(rng, 0.4, 0.55);
    sky(p, w, h, horizon, QColor(40, 110, 200), QColor(175, 215, 240));
    clouds(p, rng, w, h, 0.05, horizon - 0.1, 6);
    const double shore = horizon + uniform(rng, 0.18, 0.3);
    QLinearGradient sea(0, h * horizon, 0, h * shore);
    sea.setColorAt(0, QColor(20, 80, 140));
    sea.setColorAt(1, QColor(40, 170, 180));
    p.fillRect(QRectF(0, h * horizon, w, h * (shore - horizon) + 2), sea);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 400; ++i) {
        const double y = h * (horizon + (shore - horizon) * std::pow(uniform(rng), 1.5));
        // The fraction is how far y lies from horizon to shore, so sparkles grow sevenfold on the
        // way: at w = 1000 the half-width goes from 4 pixels at the horizon to 28 at the shore.
        const double len = w * 0.004 * (1 + 6 * (y / h - horizon) / (shore - horizon));
        p.setBrush(QColor(255, 255, 255, int(uniform(rng, 40, 140))));
        p.drawEllipse(QPointF(w * uniform(rng), y), len, len * 0.12);
    }
    const auto sandLine = ridge(rng, shore, 0.015, 6);
    QLinearGradient sand(0, h * shore, 0, h);
    sand.setColorAt(0, QColor(235, 215, 170));
    sand.setColorAt(1, QColor(200, 170, 120));
    p.setBrush(sand);
    p.drawPath(below(sandLine, w, h));
    p.setBrush(QColor(255, 255, 255, 170)); // surf along the shore
    // One flat ellipse per point of the sand line, with a radius of 0.02 w against a spacing of w
    // / 64, so neighbours overlap. They form one path, filled by Qt's default odd-even rule: where
    // an even number overlap nothing is painted, which breaks the surf into patches.
    QPainterPath surf;
    for (std::size_t i = 0; i < sandLine.size(); ++i)
        surf.addEllipse(QPointF(double(w) * double(i) / double(sandLine.size() - 1), sandLine[i] * h), w * 0.02,
                        h * 0.006);
    p.drawPath(surf);
}

// Rolling green hills with rows of fir trees.
void forest(QPainter &p, Rng &rng, int w, int h)
{
    sky(p, w, h, 0.5, QColor(90, 150, 215), QColor(225, 235, 230));
    clouds(p, rng, w, h, 0.05, 0.3, 5);
    p.setPen(Qt::NoPen);
    const int layers = 4;
    // Each layer paints its hill, then its trees, before the next nearer one, so nearer hills hide
    // the feet of the trees behind. Trees grow from 0.02 to 0.08 of the height from back to front.
    for (int i = 0; i < layers; ++i) {
        const double depth = double(i) / (layers - 1);
        const auto y = ridge(rng, 0.42 + 0.16 * depth, 0.05, 7);
        const QColor green =
            mix(QColor(150, 180, 170), QColor(40, 100 + int(30 * uniform(rng)), 40), 0.3 + 0.7 * depth);
        p.setBrush(green);
        p.drawPath(below(y, w, h));
        const double tree = h * (0.02 + 0.06 * depth);
        const int trees = int(25 + 25 * uniform(rng));
        for (int t = 0; t < trees; ++t) {
            const double fx = uniform(rng);
            // Takes the ridge height at or just left of the tree, and sets the foot 0.3 of a tree
            // size below the line so that no fir hovers over a slope. fx of 0.5 reads index 64 of
            // 129.
            const double base = y[std::size_t(fx * double(y.size() - 1))] * h + tree * 0.3;
            const double x = fx * w, th = tree * uniform(rng, 0.7, 1.3);
            QPainterPath fir;
            fir.moveTo(x, base - th * 1.6);
            fir.lineTo(x - th * 0.4, base);
            fir.lineTo(x + th * 0.4, base);
            fir.closeSubpath();
            // A percentage: 150 divides the brightness by 1.5, so trees stand out against their
            // own hill.
            p.setBrush(green.darker(int(150 + 40 * uniform(rng))));
            p.drawPath(fir);
        }
    }
}

// A city skyline at night: lit windows, a moon and stars.
void city(QPainter &p, Rng &rng, int w, int h)
{
    sky(p, w, h, 0.8, QColor(8, 12, 40), QColor(60, 50, 110));
    // A new painter outlines shapes in black, and sky() leaves the pen alone, so it has to go
    // before the first star.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 250; ++i) {
        p.setBrush(QColor(255, 255, 240, int(uniform(rng, 60, 220))));
        // The floor of 0.8 pixels keeps stars visible in small pictures, where 0.0012 of the
        // height would be less.
        const double r = std::max(0.8, h * 0.0012 * uniform(rng, 0.5, 1.5));
        p.drawEllipse(QPointF(w * uniform(rng), h * uniform(rng, 0, 0.6)), r, r);
    }
    sun(p, QPointF(w * uniform(rng, 0.1, 0.9), h * uniform(rng, 0.1, 0.3)), std::min(w, h) * 0.04,
        QColor(235, 235, 210));
    // Row 0 is the taller, lighter row behind; row 1, darker and at 0.8 of the height, is painted
    // over it and its windows. Both start left of the picture, so the first building is cut by the
    // edge.
    for (int row = 0; row < 2; ++row) {
        double x = -w * 0.02;
        while (x < w) {
            const double bw = w * uniform(rng, 0.04, 0.1), bh = h * uniform(rng, 0.2, 0.55) * (row ? 0.8 : 1.0);
            const QRectF b(x, h - bh, bw, bh);
            p.setBrush(row ? QColor(15, 15, 30) : QColor(30, 28, 55));
            p.drawRect(b);
            // A window is a ninth of the building wide, with gaps of the same width. For bw = 90
            // that is 10 pixels, with columns at 10, 30, 50 and 70. Only lit windows are drawn,
            // about 40% of the grid.
            const double win = std::max(2.0, bw / 9);
            for (double wy = b.top() + win; wy < h - win; wy += win * 2)
                for (double wx = b.left() + win; wx < b.right() - win; wx += win * 2)
                    if (uniform(rng) < 0.4) {
                        p.setBrush(QColor(255, int(uniform(rng, 190, 240)), 120, int(uniform(rng, 120, 255))));
                        p.drawRect(QRectF(wx, wy, win, win * 1.2));
                    }
            x += bw + w * uniform(rng, 0, 0.01);
        }
    }
}

// A meadow of flowers running to the horizon.
void meadow(QPainter &p, Rng &rng, int w, int h)
{
    const double horizon = uniform(rng, 0.35, 0.5);
    sky(p, w, h, horizon, QColor(60, 130, 210), QColor(210, 230, 245));
    clouds(p, rng, w, h, 0.03, horizon - 0.08, 5);
    QLinearGradient grass(0, h * horizon, 0, h);
    grass.setColorAt(0, QColor(120, 160, 80));
    grass.setColorAt(1, QColor(40, 110, 30));
    // The rectangle is h high from the horizon down and so runs past the bottom; the image clips
    // it.
    p.fillRect(QRectF(0, h * horizon, w, h), grass);
    p.setPen(Qt::NoPen);
    const QColor petals[] = {QColor(230, 40, 60), QColor(250, 200, 40), QColor(240, 240, 250), QColor(170, 80, 200),
                             QColor(250, 130, 40)};
    // The remainder keeps the index within the five colours even if rounding brings the draw up to
    // 1. This colour makes up about 80% of the flowers: 75% directly, and a fifth of the remaining
    // quarter.
    const QColor main = petals[std::size_t(uniform(rng) * 5) % 5];
    for (int i = 0; i < 3000; ++i) {
        const double t = std::pow(uniform(rng), 0.6); // more near the front
        const double y = h * (horizon + (1 - horizon) * t);
        // Flowers grow with the square of their closeness: at h = 1000, from 2 pixels at the
        // horizon to 22 at the bottom edge.
        const double r = h * (0.002 + 0.02 * t * t);
        p.setBrush(uniform(rng) < 0.75 ? main : petals[std::size_t(uniform(rng) * 5) % 5]);
        p.drawEllipse(QPointF(w * uniform(rng), y), r, r * 0.8);
    }
}

// Sand dunes under a hot sky, lit from one side.
void dunes(QPainter &p, Rng &rng, int w, int h)
{
    sky(p, w, h, 0.45, QColor(70, 140, 210), QColor(240, 220, 190));
    sun(p, QPointF(w * uniform(rng, 0.1, 0.9), h * uniform(rng, 0.08, 0.2)), std::min(w, h) * 0.03,
        QColor(255, 245, 220));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        const double depth = i / 3.0;
        const auto y = ridge(rng, 0.42 + 0.15 * depth, 0.06, 6);
        // The gradient runs aslant, from the left edge towards the lower right, which makes the
        // dunes look lit from the left. Layers go far to near and take deeper colours as they come
        // closer.
        QLinearGradient g(0, h * (0.35 + 0.15 * depth), w * 0.3, h);
        g.setColorAt(0, mix(QColor(240, 200, 140), QColor(230, 150, 70), depth));
        g.setColorAt(1, mix(QColor(200, 140, 80), QColor(150, 80, 30), depth));
        p.setBrush(g);
        p.drawPath(below(y, w, h));
    }
}

// Fine grain, as a camera's sensor gives it.
void grain(QImage &img, Rng &rng)
{
    // One shift per pixel goes to all three channels, so the grain changes brightness rather than
    // adding coloured specks. Clamping keeps the ends from wrapping: 253 + 6 becomes 255. The cast
    // to QRgb needs a 32-bit image, as makePhoto() creates.
    std::uniform_int_distribution<int> d(-6, 6);
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int n = d(rng);
            const QRgb c = line[x];
            line[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                           std::clamp(qBlue(c) + n, 0, 255));
        }
    }
}

// A scene's name goes into the file name, so it must be valid there. draw gets a painter with
// antialiasing on, over a black picture of the given width and height.
struct Scene {
    const char *name;
    void (*draw)(QPainter &, Rng &, int, int);
};

// The order decides which photo numbers get which scene; moving an entry changes both the names
// and the pictures of a run.
const Scene kScenes[] = {{"mountain_lake", mountains}, {"seaside", seaside}, {"forest_hills", forest},
                         {"city_night", city},         {"meadow", meadow},   {"dunes", dunes}};

// Photo `number` of a run: a scene, its kind named.
QImage makePhoto(int w, int h, int number, Rng &rng, QString &kind)
{
    // Numbers start at 1 and go round the list: with six scenes, 1 and 7 are mountain_lake and 8
    // is seaside.
    const Scene &scene = kScenes[std::size_t(number - 1) % std::size(kScenes)];
    kind = QLatin1String(scene.name);
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::black);
    {
        // The block ends the painter before grain() writes to the pixels directly.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        scene.draw(p, rng, w, h);
    }
    grain(img, rng);
    return img;
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QGuiApplication is constructed, which picks the platform then; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Writes made-up photos to try Orbelin on."));
    cli.addHelpOption();
    cli.addOption({QStringLiteral("out"), QStringLiteral("Folder to write to."), QStringLiteral("DIR")});
    cli.addOption({QStringLiteral("count"), QStringLiteral("How many photos (default 24)."), QStringLiteral("N"),
                   QStringLiteral("24")});
    cli.addOption({QStringLiteral("megapixels"), QStringLiteral("Size range, e.g. 1 or 12-24 (default 1-3)."),
                   QStringLiteral("MIN[-MAX]"), QStringLiteral("1-3")});
    cli.addOption(
        {QStringLiteral("seed"), QStringLiteral("Random seed (default 1)."), QStringLiteral("N"), QStringLiteral("1")});
    cli.process(app);
    if (!cli.isSet(QStringLiteral("out"))) {
        std::fprintf(stderr, "orbelin-samples: --out DIR is required\n");
        return 2;
    }
    // "12-24" gives both ends; a single "12" leaves hi equal to lo, and ok2 keeps its true. "-3"
    // splits into an empty first part, which is no number, and is refused.
    const QStringList mp = cli.value(QStringLiteral("megapixels")).split('-');
    bool ok1 = false, ok2 = true;
    const double lo = mp.value(0).toDouble(&ok1);
    const double hi = mp.size() > 1 ? mp.value(1).toDouble(&ok2) : lo;
    // Text that is not a number gives 0, which the check below refuses along with negative counts.
    const int count = cli.value(QStringLiteral("count")).toInt();
    if (!ok1 || !ok2 || lo <= 0 || hi < lo || count <= 0) {
        std::fprintf(stderr, "orbelin-samples: bad --count or --megapixels\n");
        return 2;
    }
    QDir out(cli.value(QStringLiteral("out")));
    // Makes the folder and any missing parents; one that already exists is fine.
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "orbelin-samples: cannot make %s\n", qPrintable(out.path()));
        return 1;
    }
    // One generator serves sizes, scenes and grain in turn. count only ends the loop, so with the
    // same seed and size range a shorter run gives the first photos of a longer one.
    std::mt19937 rng(cli.value(QStringLiteral("seed")).toUInt());
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 1; i <= count; ++i) {
        const double pixels = (lo + (hi - lo) * u(rng)) * 1e6;
        // About 35% are 4:3, 35% are 16:9 and 30% are portrait 3:4.
        const double aspect = u(rng) < 0.7 ? (u(rng) < 0.5 ? 4.0 / 3 : 16.0 / 9) : 3.0 / 4;
        // Solves w * h = pixels for the chosen aspect, rounding down: 2 megapixels at 16:9 give
        // 1885 x 1061.
        const int w = int(std::sqrt(pixels * aspect)), h = int(pixels / w);
        QString kind;
        const QImage photo = makePhoto(w, h, i, rng, kind);
        const QString path = out.filePath(QStringLiteral("%1_%2.jpg").arg(i, 3, 10, QLatin1Char('0')).arg(kind));
        QImageWriter writer(path, "jpeg");
        writer.setQuality(88);
        // Even numbers are progressive. As the scene list has an even length, each scene keeps one
        // kind: seaside, city_night and dunes are progressive, the other three baseline.
        writer.setProgressiveScanWrite(i % 2 == 0);
        // A failure ends the run at once with code 1; the photos written before it stay in the
        // folder.
        if (!writer.write(photo)) {
            std::fprintf(stderr, "orbelin-samples: %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
            return 1;
        }
    }
    std::printf("%d photos in %s\n", count, qPrintable(out.absolutePath()));
    return 0;
}
