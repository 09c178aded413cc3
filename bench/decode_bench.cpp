// Decodes every .jpg of a folder once at a fixed DCT reduction and prints the
// wall time, to hold against `djpeg -scale 1/N` on the same files (the
// reference decoder of the same library):
//
//   decode_bench DIR [N] [--qt | --load]
//
// Without --qt the photo loader's own decoder runs (bytes read first, then
// libjpeg from memory); with --qt, Qt's image reader as the loader used before.
// Both write RGB32 pictures, as djpeg writes PPM. With --load, each photo is
// loaded as a window fitting to height 600 loads it (limits included), and
// each one's time and outcome is printed.
#include "effects/framework/PhotoLoader.h"
#include "platform/raster/FileBytes.h"
#include "platform/raster/JpegDecoder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageReader>

#include <cstdio>

using namespace orb;

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: decode_bench DIR [N] [--qt]\n");
        return 2;
    }
    const QDir dir(args[1]);
    const int n = args.size() > 2 && !args[2].startsWith("--") ? args[2].toInt() : 1;
    const bool qt = args.contains("--qt");
    const bool load = args.contains("--load");
    QElapsedTimer t;
    t.start();
    QByteArray buffer;
    qint64 pixels = 0;
    int files = 0;
    for (const QString &name : dir.entryList({"*.jpg"}, QDir::Files, QDir::Name)) {
        const QString path = dir.filePath(name);
        QImage image;
        if (load) {
            QElapsedTimer one;
            one.start();
            const PhotoLoadResult r = LoadPhoto(path, PhotoFit::height(600));
            std::printf("%-24s %8.1f ms  %s\n", qPrintable(name), double(one.nsecsElapsed()) / 1e6,
                        r.ok() ? "ok" : qPrintable(r.error));
            image = r.image;
        } else if (qt) {
            QImageReader reader(path);
            const QSize raw = reader.size();
            reader.setScaledSize(QSize(raw.width() / n, raw.height() / n));
            image = reader.read();
        } else {
            // One buffer for all files, as each worker of the app keeps one.
            FileReadControl control;
            control.reuse = &buffer;
            FileBytes file = ReadFileBytes(path, control);
            image = DecodeJpeg(file.bytes, [n](const JpegHeader &) { return n; }).image;
            buffer = std::move(file.bytes);
        }
        pixels += qint64(image.width()) * image.height();
        ++files;
    }
    std::printf("%d files, %.1f MP decoded at 1/%d in %.0f ms (%s)\n", files, double(pixels) / 1e6, n,
                double(t.nsecsElapsed()) / 1e6, qt ? "Qt's reader" : "libjpeg from memory");
    return 0;
}
