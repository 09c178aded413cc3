// export_frames_bench: how close each drawing quality comes to a reference
// picture at a video's size, and what it costs, to choose how orbelin-export
// draws its frames.
//
//   export_frames_bench [--frames N] [--size WxH] [--seconds S] [effect ...]
//                                              (default: 6 frames, 1280x720, 3 s, all twelve)
//
// Needs OpenGL through Qt (under no display: xvfb-run -a -s "-screen 0 1920x1080x24"
// with QT_QPA_PLATFORM=xcb). Each effect is launched as its button does on
// eight generated photos (fine grids, so filtering and edges both show) and
// run S seconds of program time; then N frames half a second apart are drawn
// at each quality and compared with the reference: the same frame drawn at
// twice the size with 4 samples a pixel, 16x anisotropic and trilinear
// filtering, and averaged down 2 x 2 (32 samples a pixel). The figures are
// the mean difference in brightness (BT.709 luma, levels of 255) over the
// whole frame and over its edges alone (where the reference steps by more
// than 16 levels between neighbours), and the PSNR (dB) against the
// reference, over all the frames, and the median processor
// time of a frame (every thread, the rasteriser's included) at each quality.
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
#include <cmath>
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

const Variant kVariants[] = {
    {"msaa4-aniso16", {4, 16, 1, false, true}},    {"msaa2", {2, 1, 1, false, true}}, {"edges", {0, 1, 1, true, true}},
    {"edges-nearest-mip", {0, 1, 1, true, false}}, {"plain", {0, 1, 1, false, true}},
};

// Brightness (BT.709 luma) of every pixel; a picture of twice the size is
// averaged down 2 x 2 first.
std::vector<double> luma(const QImage &picture, QSize size)
{
    const QImage x = picture.convertToFormat(QImage::Format_RGB888);
    const int k = x.width() / size.width();
    std::vector<double> out(std::size_t(size.width()) * size.height());
    for (int row = 0; row < size.height(); ++row)
        for (int col = 0; col < size.width(); ++col) {
            double sum = 0;
            for (int dy = 0; dy < k; ++dy) {
                const uchar *p = x.constScanLine(row * k + dy) + 3 * col * k;
                for (int dx = 0; dx < k; ++dx, p += 3)
                    sum += 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
            }
            out[std::size_t(row) * size.width() + col] = sum / (k * k);
        }
    return out;
}

// Pixels of the reference where brightness steps by more than 16 levels to a
// neighbour: the edges, where anti-aliasing shows.
std::vector<bool> edgeMask(const std::vector<double> &ref, QSize size)
{
    std::vector<bool> mask(ref.size(), false);
    const int w = size.width();
    for (int row = 0; row + 1 < size.height(); ++row)
        for (int col = 0; col + 1 < w; ++col) {
            const std::size_t i = std::size_t(row) * w + col;
            if (std::abs(ref[i] - ref[i + 1]) > 16 || std::abs(ref[i] - ref[i + w]) > 16)
                mask[i] = mask[i + 1] = mask[i + w] = true;
        }
    return mask;
}

struct Difference {
    double absolute = 0, squared = 0, pixels = 0;
    double edgeAbsolute = 0, edgePixels = 0;
    void add(const std::vector<double> &a, const std::vector<double> &b, const std::vector<bool> &edges)
    {
        for (std::size_t i = 0; i < a.size(); ++i) {
            const double d = a[i] - b[i];
            absolute += std::abs(d);
            squared += d * d;
            if (edges[i]) {
                edgeAbsolute += std::abs(d);
                ++edgePixels;
            }
        }
        pixels += double(a.size());
    }
    double mean() const { return absolute / pixels; }
    double edgeMean() const { return edgePixels ? edgeAbsolute / edgePixels : 0; }
    double psnr() const { return 10 * std::log10(255.0 * 255.0 / std::max(squared / pixels, 1e-9)); }
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    int frames = 6;
    int seconds = 3;
    QSize size(1280, 720);
    std::vector<const EffectInfo *> effects;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            frames = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::max(0, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--size") && i + 1 < argc)
            size = ParseFrameSize(QString::fromLocal8Bit(argv[++i]));
        else if (const EffectInfo *e = FindEffect(QString::fromLocal8Bit(argv[i])))
            effects.push_back(e);
        else {
            std::fprintf(stderr, "export_frames_bench: unknown effect or option %s\n", argv[i]);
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
        options.photos << bench::WriteGridPhoto(QDir(tmp.path()), k, 3, 24);

    OffscreenRenderer reference(4);
    std::vector<std::unique_ptr<OffscreenRenderer>> renderers;
    for (const Variant &v : kVariants) {
        renderers.push_back(std::make_unique<OffscreenRenderer>(v.quality.samples));
        renderers.back()->setQuality(v.quality);
    }
    if (!reference.isValid()) {
        std::fprintf(stderr, "export_frames_bench: %s\n", qPrintable(reference.errorString()));
        return 1;
    }

    std::printf("%-9s", "effect");
    for (const Variant &v : kVariants)
        std::printf(" %29s", v.name);
    std::printf("\n%-9s", "");
    for (std::size_t i = 0; i < std::size(kVariants); ++i)
        std::printf(" %29s", "mean  edges  PSNR  cpu_ms");
    std::printf("   (against 2x size, 4 samples; %d frames at %dx%d)\n", frames, size.width(), size.height());
    std::vector<Difference> all(std::size(kVariants));
    for (const EffectInfo *effect : effects) {
        programClock().reset();
        RandomSeed(7);
        SyncPhotoSource source;
        std::unique_ptr<EffectWindow> window = LaunchEffect(*effect, &options, &source, size);
        programClock().advance(seconds * 1000);
        std::vector<Difference> diff(std::size(kVariants));
        std::vector<std::vector<double>> ms(std::size(kVariants));
        for (int f = -1; f < frames; ++f) { // one frame to upload the textures
            programClock().advance(500);
            const std::vector<double> ref = luma(reference.render(*window->Viewport3D1, size * 2), size);
            const std::vector<bool> edges = edgeMask(ref, size);
            for (std::size_t i = 0; i < renderers.size(); ++i) {
                const double start = bench::ProcessCpuMs();
                renderers[i]->draw(*window->Viewport3D1, size);
                const double took = bench::ProcessCpuMs() - start;
                if (f < 0)
                    continue;
                ms[i].push_back(took);
                const std::vector<double> got = luma(renderers[i]->render(*window->Viewport3D1, size), size);
                diff[i].add(got, ref, edges);
                all[i].add(got, ref, edges);
            }
        }
        std::printf("%-9s", effect->name);
        for (std::size_t i = 0; i < renderers.size(); ++i)
            std::printf(" %6.2f %6.2f %6.1f %8.1f", diff[i].mean(), diff[i].edgeMean(), diff[i].psnr(),
                        bench::Median(ms[i]));
        std::printf("\n");
        std::fflush(stdout);
        reference.releaseTextures();
        for (auto &r : renderers)
            r->releaseTextures();
    }
    std::printf("%-9s", "all");
    for (const Difference &d : all)
        std::printf(" %6.2f %6.2f %6.1f %8s", d.mean(), d.edgeMean(), d.psnr(), "");
    std::printf("\n");
    return 0;
}
