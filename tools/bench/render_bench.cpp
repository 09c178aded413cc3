// render_bench: how long a frame of a photo scene takes to draw offscreen, and
// how long one program-clock step takes with many running animations.
//
//   render_bench [--frames N] [--steps N] [--size WxH] [--save frame.png] [--pictures DIR] [--only Q]
//
// Needs OpenGL through Qt (an X server; under no display use
// xvfb-run -a -s "-screen 0 1920x1080x24" with QT_QPA_PLATFORM=xcb).
// The frame figure is wall time per frame after a warm-up, each frame ended by
// glFinish (no read-back); the first frame, which uploads every texture, is
// reported apart. It is measured at the graphics card's full quality (4x
// multisampling, 16x anisotropic filtering), with smoothed edges at full
// resolution (the top of a software rasteriser's ladder), at the lowest step
// of the old ladder (50% resolution) and, for the ratios, plain.
//
// --only Q draws at one quality only (0..3 in the order above), for
// counting instructions per frame (perf stat) apart from the others.
// --pictures DIR writes a tilted card at those qualities (whole frames and
// 4x enlarged crops of one edge) to compare by eye.
#include "platform/animation/Animation.h"
#include "platform/clock/ProgramClock.h"
#include "platform/raster/MipChain.h"
#include "platform/render/OffscreenRender.h"
#include "platform/scene/Control3D.h"

#include <QDir>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace orb;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A photo-sized picture that is not flat: a gradient, a grid and a number, so
// mipmapping and filtering do real work.
QImage photo(int index)
{
    QImage image(1067, 600, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 1067, 600);
    g.setColorAt(0, QColor::fromHsv((index * 37) % 360, 160, 230));
    g.setColorAt(1, QColor::fromHsv((index * 37 + 140) % 360, 200, 90));
    p.fillRect(image.rect(), g);
    p.setPen(QPen(QColor(255, 255, 255, 90), 3));
    for (int x = 0; x < 1067; x += 48)
        p.drawLine(x, 0, x, 600);
    for (int y = 0; y < 600; y += 48)
        p.drawLine(0, y, 1067, y);
    QFont f = p.font();
    f.setPixelSize(260);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(image.rect(), Qt::AlignCenter, QString::number(index + 1));
    return image;
}

// 60 photos on a spiral that runs away from the camera, leaning in towards
// its axis; every sixth one half transparent.
void buildPhotoScene(TViewport3D &viewport, int count)
{
    viewport.Color = 0xFF101820;
    auto *camera = new TCamera(&viewport);
    camera->SetParent(&viewport);
    camera->Position = {0, 0, -30};
    camera->AngleOfView = 50;
    viewport.Camera = camera;
    viewport.UsingDesignCamera = false;
    for (int i = 0; i < count; ++i) {
        auto *plane = new TImage3D(&viewport);
        plane->SetParent(&viewport);
        const float a = float(i) * 0.5f;
        plane->Position = {14 * std::cos(a), 9 * std::sin(a), float(i) * 12};
        plane->Width = 16;
        plane->Height = 9;
        plane->RotationAngle.setY(-std::cos(a) * 35);
        plane->RotationAngle.setX(std::sin(a) * 25);
        plane->Bitmap = TBitmap(photo(i));
        if (i % 6 == 5)
            plane->Opacity = 0.5f;
    }
}

struct Args {
    int frames = 60;
    int steps = 600;
    QSize size{1920, 1080};
    const char *save = nullptr;
    const char *pictures = nullptr;
    int only = -1; // one quality of kQualities (for instruction counts)
};

Args parse(int argc, char **argv)
{
    Args a;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames"))
            a.frames = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--steps"))
            a.steps = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--save"))
            a.save = argv[++i];
        else if (!std::strcmp(argv[i], "--pictures"))
            a.pictures = argv[++i];
        else if (!std::strcmp(argv[i], "--only"))
            a.only = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--size")) {
            int w = 0, h = 0;
            if (std::sscanf(argv[++i], "%dx%d", &w, &h) == 2 && w > 0 && h > 0)
                a.size = QSize(w, h);
        }
    }
    return a;
}

struct Quality {
    const char *name;
    RenderQuality quality;
};

const Quality kQualities[] = {
    {"4x multisampling (full quality)", {4, 16, 1, false, true}},
    {"smoothed edges, full resolution", {0, 1, 1, true, true}},
    {"50% resolution (the old lowest step)", {0, 1, 0.5f, false, true}},
    {"plain", {0, 1, 1, false, true}},
};

// Draws the photo scene; returns ms per frame, or a negative value without OpenGL.
double renderFigures(const Args &args, const Quality &q, bool save)
{
    OffscreenRenderer renderer(q.quality.samples);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render_bench: %s\n", qPrintable(renderer.errorString()));
        return -1;
    }
    renderer.setQuality(q.quality);
    constexpr int kPlanes = 60;
    TViewport3D viewport;
    buildPhotoScene(viewport, kPlanes);

    auto start = Clock::now();
    renderer.draw(viewport, args.size);
    const double firstMs = msSince(start);
    for (int i = 0; i < 5; ++i)
        renderer.draw(viewport, args.size);

    start = Clock::now();
    for (int i = 0; i < args.frames; ++i)
        renderer.draw(viewport, args.size);
    const double frameMs = msSince(start) / args.frames;

    start = Clock::now();
    QImage last;
    for (int i = 0; i < 5; ++i)
        last = renderer.render(viewport, args.size);
    const double readMs = msSince(start) / 5;

    const RenderStats &s = renderer.stats();
    std::printf("render, %s: %d planes (1067x600 textures, %d translucent) at %dx%d, %d samples, anisotropy %.0f, "
                "aa %s, resolution %d%%\n",
                q.name, s.planesDrawn, s.translucentPlanesDrawn, args.size.width(), args.size.height(),
                std::max(1, renderer.samples()), double(renderer.sceneRenderer().anisotropy()),
                qPrintable(AntiAliasingName(q.quality)), int(std::lround(q.quality.scale * 100)));
    std::printf("  first frame (uploads %llu textures, %.0f MB): %.1f ms\n",
                static_cast<unsigned long long>(s.textureUploads), double(s.cachedTextureBytes) / (1 << 20), firstMs);
    std::printf("  frame: %.2f ms (%.0f%% of a 60 Hz frame) over %d frames\n", frameMs, frameMs / (1000.0 / 60) * 100,
                args.frames);
    std::printf("  frame with read-back to a QImage: %.2f ms\n", readMs);
    if (s.textureUploads != std::uint64_t(kPlanes))
        std::printf("  warning: %llu uploads, expected %d\n", static_cast<unsigned long long>(s.textureUploads),
                    kPlanes);
    if (save && args.save && !last.save(QString::fromLocal8Bit(args.save)))
        std::fprintf(stderr, "render_bench: cannot write %s\n", args.save);
    return frameMs;
}

// A photo card turned a little about two axes on a dark ground, its upper
// edge slanting across the frame; the same card at each quality, whole and an
// enlarged crop of that edge.
bool writePictures(const Args &args)
{
    const QString dir = QString::fromLocal8Bit(args.pictures);
    QDir().mkpath(dir);
    TViewport3D viewport;
    viewport.Color = 0xFF101820;
    auto *camera = new TCamera(&viewport);
    camera->SetParent(&viewport);
    camera->Position = {0, 0, -30};
    camera->AngleOfView = 50;
    viewport.Camera = camera;
    viewport.UsingDesignCamera = false;
    auto *card = new TImage3D(&viewport);
    card->SetParent(&viewport);
    card->Width = 24;
    card->Height = 13.5f;
    card->RotationAngle.setY(25);
    card->RotationAngle.setZ(-8);
    card->Bitmap = TBitmap(photo(3));
    const QRect crop(int(args.size.width() * 0.42), int(args.size.height() * 0.235), 160, 90);
    const char *files[] = {"msaa4", "edge", "half-resolution", "plain"};
    int i = 0;
    for (const Quality &q : kQualities) {
        OffscreenRenderer renderer(q.quality.samples);
        if (!renderer.isValid())
            return false;
        renderer.setQuality(q.quality);
        const QImage frame = renderer.render(viewport, args.size);
        const QString name = QString::fromLatin1(files[i++]);
        if (frame.isNull() || !frame.save(dir + "/card-" + name + ".png") ||
            !frame.copy(crop)
                 .scaled(crop.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                 .save(dir + "/card-" + name + "-edge.png"))
            return false;
        std::printf("pictures: %s/card-%s.png and card-%s-edge.png (%s)\n", qPrintable(dir), qPrintable(name),
                    qPrintable(name), q.name);
    }
    return true;
}

// What a new photo costs the frame that brings it: a 1920 x 1080 picture
// uploaded with its mip chain made then (before), with the chain its decoder
// made on a worker, and spread over frames within the view's budget.
void uploadFigures()
{
    OffscreenRenderer renderer(0);
    if (!renderer.isValid())
        return;
    TViewport3D empty;
    renderer.draw(empty, QSize(64, 64)); // makes the context current
    QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
    TextureCache &cache = renderer.sceneRenderer().textureCache();
    QImage picture = photo(7).scaled(1920, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    constexpr int kRuns = 8;
    std::uint64_t frame = 1000;
    auto timed = [&](const char *what, std::size_t budget, bool leaveChain) {
        cache.setUploadBudget(budget);
        double first = 0, worst = 0, chainMs = 0;
        int frames = 0;
        for (int run = 0; run < kRuns; ++run) {
            picture.setPixel(0, 0, qRgb(run, 0, 0)); // a new picture each run
            std::shared_ptr<MipLevels> levels;
            if (leaveChain) {
                const auto c = Clock::now();
                levels = MipLevels::Of(picture); // on the decoder's thread in the app
                chainMs += msSince(c);
            }
            for (int f = 0; f == 0 || cache.uploading(); ++f) {
                const auto start = Clock::now();
                cache.acquire(picture, ++frame, levels);
                gl->glFinish();
                const double ms = msSince(start);
                cache.endFrame(frame);
                if (f == 0)
                    first += ms;
                worst = std::max(worst, ms);
                frames += run == 0;
            }
        }
        std::printf("  %s: first frame %.1f ms, worst frame %.1f ms, over %d frame(s)", what, first / kRuns, worst,
                    frames);
        if (leaveChain)
            std::printf(" (the chain took %.1f ms on the worker)", chainMs / kRuns);
        std::printf("\n");
        cache.setRetention(0, 0);
        cache.endFrame(++frame);
        cache.endFrame(++frame);
    };
    std::printf("upload of a new 1920x1080 photo (texture work of the frame that shows it, glFinish included):\n");
    timed("mip chain made in the frame, all at once (before)", 0, false);
    timed("mip chain from the decoder, all at once", 0, true);
    timed("mip chain from the decoder, 4 MB a frame (the view)", std::size_t(4) << 20, true);
}

void animationFigures(const Args &args)
{
    constexpr int kObjects = 1000;
    ProgramClock &clock = programClock();
    clock.reset();
    TDummy root;
    for (int i = 0; i < kObjects; ++i) {
        auto *image = new TImage3D(&root);
        image->SetParent(&root);
        auto *anim = new TFloatAnimation(image);
        anim->SetParent(image);
        anim->SetPropertyName(QStringLiteral("Position.X"));
        anim->StartValue = 0;
        anim->StopValue = 500;
        anim->Duration = 1000;
        anim->Start();
    }
    clock.advanceFrames(60); // warm-up
    const auto start = Clock::now();
    clock.advanceFrames(args.steps);
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / args.steps;
    std::printf("animation: %d running TFloatAnimation on Position.X\n", kObjects);
    std::printf("  clock step: %.1f us (%.2f%% of a 60 Hz frame) over %d steps\n", us, us / (1e6 / 60) * 100,
                args.steps);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const Args args = parse(argc, argv);
    if (args.pictures)
        return writePictures(args) ? 0 : 1;
    // The graphics card's full quality, a software rasteriser's, the old
    // lowest step, then the cheapest settings for comparison.
    if (args.only >= 0 && args.only < int(std::size(kQualities)))
        return renderFigures(args, kQualities[args.only], true) > 0 ? 0 : 1;
    std::vector<double> ms;
    for (const Quality &q : kQualities)
        ms.push_back(renderFigures(args, q, ms.empty()));
    const double plain = ms.back();
    if (plain > 0)
        for (std::size_t i = 0; i + 1 < ms.size(); ++i)
            std::printf("  %s costs %.2fx the plain frame\n", kQualities[i].name, ms[i] / plain);
    uploadFigures();
    animationFigures(args);
    return ms.front() > 0 ? 0 : 1;
}
