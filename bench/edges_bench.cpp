// edges_bench: what smoothed edges cost each effect, as a ratio to the same
// frame with plain edges, drawn offscreen by the software rasteriser.
//
//   edges_bench [--frames N] [--size WxH] [--seconds S] [--save DIR] [effect ...]
//                                                   (default: 30 frames, 1920x1080, 4 s, all twelve)
//
// Needs OpenGL through Qt (under no display: xvfb-run -a -s "-screen 0 1920x1080x24"
// with QT_QPA_PLATFORM=xcb). Each effect is launched as its button does on
// eight generated photos (detailed ones, so their borders are not flat) and
// run S seconds of program time; then the program clock steps 20 ms a frame
// and every frame is drawn at each quality in turn (plain, smoothed edges,
// and the steps below them), each drawing ended by glFinish. The figures are
// medians over the frames of the processor time the drawing took (every
// thread of the process, the rasteriser's included; other work on the machine
// shifts it much less than the wall time): the plain frame's in ms, the
// others as ratios to it, for the same scenes. --save writes the last frame of each effect at each quality
// (DIR/EFFECT-QUALITY.png), to look at the edges.
#include "GridPhotos.h"
#include "effects/Effects.h"
#include "effects/framework/PhotoSource.h"
#include "platform/clock/ProgramClock.h"
#include "platform/render/OffscreenRender.h"
#include "tools/common/HeadlessShow.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

using namespace orb;

namespace {

struct Variant {
    const char *name;
    RenderQuality quality;
};

// Plain first: the others are given as ratios to it.
const Variant kVariants[] = {
    {"plain", {0, 1, 1, false, true}},
    {"edges", {0, 1, 1, true, true}},
    {"edges-nearest-mip", {0, 1, 1, true, false}},
    {"plain-nearest-mip", {0, 1, 1, false, false}},
    {"plain-75%", {0, 1, 0.75f, false, false}},
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    int frames = 30;
    int seconds = 4;
    QSize size(1920, 1080);
    QString save;
    std::vector<const EffectInfo *> effects;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            frames = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::max(0, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--save") && i + 1 < argc)
            save = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--size") && i + 1 < argc)
            size = ParseFrameSize(QString::fromLocal8Bit(argv[++i]));
        else if (const EffectInfo *e = FindEffect(QString::fromLocal8Bit(argv[i])))
            effects.push_back(e);
        else {
            std::fprintf(stderr, "edges_bench: unknown effect or option %s\n", argv[i]);
            return 2;
        }
    }
    if (size.isEmpty())
        return 2;
    if (effects.empty())
        for (const EffectInfo &e : Effects())
            effects.push_back(&e);

    QTemporaryDir tmp;
    PlainShowOptions options;
    for (int k = 0; k < 8; ++k)
        options.photos << bench::WriteGridPhoto(QDir(tmp.path()), k, 5, 64);

    std::vector<std::unique_ptr<OffscreenRenderer>> renderers;
    for (const Variant &v : kVariants) {
        renderers.push_back(std::make_unique<OffscreenRenderer>(0));
        if (!renderers.back()->isValid()) {
            std::fprintf(stderr, "edges_bench: %s\n", qPrintable(renderers.back()->errorString()));
            return 1;
        }
        renderers.back()->setQuality(v.quality);
    }

    std::printf("%-9s%7s%9s", "effect", "planes", "cpu_ms");
    for (std::size_t i = 1; i < std::size(kVariants); ++i)
        std::printf("%*s", int(std::strlen(kVariants[i].name)) + 3, kVariants[i].name);
    std::printf("   (processor time: ratios to plain, medians of %d frames at %dx%d)\n", frames, size.width(),
                size.height());
    for (const EffectInfo *effect : effects) {
        programClock().reset();
        RandomSeed(7);
        SyncPhotoSource source;
        std::unique_ptr<EffectWindow> window = LaunchEffect(*effect, &options, &source, size);
        programClock().advance(seconds * 1000);
        std::vector<std::vector<double>> ms(std::size(kVariants));
        for (int f = -2; f < frames; ++f) { // two frames to upload the textures
            programClock().advance(20);
            for (std::size_t i = 0; i < renderers.size(); ++i) {
                const double start = bench::ProcessCpuMs();
                renderers[i]->draw(*window->Viewport3D1, size);
                if (f >= 0)
                    ms[i].push_back(bench::ProcessCpuMs() - start);
            }
        }
        if (!save.isEmpty()) {
            QDir().mkpath(save);
            for (std::size_t i = 0; i < renderers.size(); ++i)
                renderers[i]
                    ->render(*window->Viewport3D1, size)
                    .save(QDir(save).filePath(QStringLiteral("%1-%2.png").arg(effect->name, kVariants[i].name)));
        }
        const double plain = bench::Median(ms[0]);
        std::printf("%-9s%7d%9.1f", effect->name, renderers[0]->stats().planesDrawn, plain);
        for (std::size_t i = 1; i < ms.size(); ++i)
            std::printf("%*.2f", int(std::strlen(kVariants[i].name)) + 3, bench::Median(ms[i]) / plain);
        std::printf("\n");
        std::fflush(stdout);
        for (auto &r : renderers)
            r->releaseTextures();
    }
    return 0;
}
