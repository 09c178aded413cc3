// Decodes one HEIF, WebP or AVIF file at its full size with the photo loader's
// decoders (bytes read first, then decoded from memory into an RGB32 picture;
// no fit, no turn), once, and exits: a whole process to time against the
// formats' own command-line decoders on the same file (bench/decode_types.sh).
//
//   types_bench FILE [--print]
//
// --print writes the picture's size and the decode's own wall and CPU
// milliseconds (the process's, all its threads) to stdout.
#include "platform/raster/AvifDecoder.h"
#include "platform/raster/FileBytes.h"
#include "platform/raster/HeifDecoder.h"
#include "platform/raster/PictureKind.h"
#include "platform/raster/WebpDecoder.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <cstring>
#include <ctime>

using namespace orb;

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: types_bench FILE [--print]\n");
        return 2;
    }
    const bool print = argc > 2 && std::strcmp(argv[2], "--print") == 0;
    const FileBytes file = ReadFileBytes(QString::fromLocal8Bit(argv[1]));
    if (!file.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(file.error));
        return 1;
    }
    QElapsedTimer t;
    t.start();
    const std::clock_t cpu = std::clock();
    auto whole = [](const PictureHeader &h) { return h.size; };
    PictureDecodeResult r;
    switch (SniffPicture(file.bytes)) {
    case PictureKind::Heif: r = DecodeHeif(file.bytes, whole); break;
    case PictureKind::Webp: r = DecodeWebp(file.bytes, whole); break;
    case PictureKind::Avif: r = DecodeAvif(file.bytes, whole); break;
    default: std::fprintf(stderr, "not a HEIF, WebP or AVIF file\n"); return 1;
    }
    if (!r.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(r.error));
        return 1;
    }
    if (print)
        std::printf("%d x %d in %lld ms, cpu %.1f ms\n", r.image.width(), r.image.height(),
                    static_cast<long long>(t.elapsed()), double(std::clock() - cpu) * 1e3 / CLOCKS_PER_SEC);
    return 0;
}
