// card_bench: how long composing one photo card takes, against decoding and
// fitting its photo, for the same files in the same run.
//
//   card_bench [--folder DIR] [--repeat N] [--save card.png]
//
// Without a folder it writes four photos of 12 and 24 MP to a temporary folder.
// Each photo is decoded and fitted to 600 pixels high (as the top view does)
// N times, and each card style is composed N times from that fitted photo with
// every option on; the figures are medians per photo, and the ratio is card
// time / decode time. --save writes the full card of the first photo.
#include "effects/framework/PhotoCard.h"
#include "effects/framework/PhotoLoader.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace orb;

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double medianMs(int repeat, F &&f)
{
    std::vector<double> t;
    for (int i = 0; i < repeat; ++i) {
        const auto start = Clock::now();
        f();
        t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

QString writePhoto(const QDir &dir, int index, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgb((x * 255 / w) & 0xFF, (y * 255 / h) & 0xFF, ((x ^ y) >> 3) & 0xFF);
    }
    const QString path = dir.filePath(QStringLiteral("IMG_%1.jpg").arg(index));
    img.save(path, "JPEG", 90);
    return path;
}

} // namespace

int main(int argc, char **argv)
{
    // Fonts and image plugins only: no display needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QString folder;
    int repeat = 7;
    QString save;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--folder") && i + 1 < argc)
            folder = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--save") && i + 1 < argc)
            save = QString::fromLocal8Bit(argv[++i]);
        else {
            std::fprintf(stderr, "usage: card_bench [--folder DIR] [--repeat N] [--save card.png]\n");
            return 2;
        }
    }

    QTemporaryDir tmp;
    QStringList photos;
    if (folder.isEmpty()) {
        const QDir dir(tmp.path());
        photos << writePhoto(dir, 1, 4000, 3000) << writePhoto(dir, 2, 3000, 4000) << writePhoto(dir, 3, 6000, 4000)
               << writePhoto(dir, 4, 4000, 6000);
    } else {
        const QDir dir(folder);
        for (const QString &name : dir.entryList({"*.jpg", "*.JPG"}, QDir::Files, QDir::Name))
            photos << dir.filePath(name);
    }
    if (photos.isEmpty()) {
        std::fprintf(stderr, "no photos\n");
        return 1;
    }

    const PhotoCardOptions all{true, true, true};
    struct Style {
        const char *name;
        PhotoCardStyle style;
    } styles[] = {
        {"full", PhotoCardStyle::full(29)},
        {"thin", PhotoCardStyle::thin()},
        {"square", PhotoCardStyle::full(34, PhotoCardStyle::Square)},
    };
    std::printf("%-14s %11s %10s %9s %10s %9s %10s %9s\n", "photo", "decode_ms", "full_ms", "ratio", "thin_ms", "ratio",
                "square_ms", "ratio");
    std::vector<double> sums(4, 0.0);
    for (const QString &path : photos) {
        PhotoLoadResult loaded;
        const double decode = medianMs(repeat, [&] { loaded = LoadPhoto(path, PhotoFit::height(600)); });
        if (!loaded.ok()) {
            std::printf("%-14s failed: %s\n", qPrintable(QFileInfo(path).fileName()), qPrintable(loaded.error));
            continue;
        }
        std::printf("%-14s %11.2f", qPrintable(QFileInfo(path).fileName()), decode);
        sums[0] += decode;
        if (!save.isEmpty()) {
            TBitmap photo(loaded.image);
            TBitmap canvas(200, 150);
            ComposePhotoCard(photo, path, loaded.modified, canvas, styles[0].style, all);
            photo.image().save(save);
            save.clear();
        }
        int k = 1;
        for (const Style &s : styles) {
            const double card = medianMs(repeat, [&] {
                TBitmap photo(loaded.image);
                TBitmap canvas(200, 150);
                ComposePhotoCard(photo, path, loaded.modified, canvas, s.style, all);
            });
            sums[k++] += card;
            std::printf(" %10.2f %9.3f", card, card / decode);
        }
        std::printf("\n");
    }
    std::printf("%-14s %11.2f %10.2f %9.3f %10.2f %9.3f %10.2f %9.3f\n", "all", sums[0], sums[1], sums[1] / sums[0],
                sums[2], sums[2] / sums[0], sums[3], sums[3] / sums[0]);
    return 0;
}
