#pragma once
// Small photos in the formats the loader reads, made by the formats' own
// libraries, for the decoders' tests.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

namespace orb::test {

// What a fixture is written with besides its pixels.
struct Encoding {
    // The EXIF block, "Exif\0\0" and a TIFF header onwards; none when empty.
    QByteArray exif;
    // HEIF: the turn libheif writes as irot and imir, given as the EXIF
    // orientation (1..8) that does the same; 1: none.
    int heifOrientation = 1;
    // AVIF: irot, quarter turns anticlockwise (0: none), then imir (mode 0
    // exchanges top and bottom, 1 left and right; -1: none).
    int avifQuarters = 0;
    int avifMirror = -1;
    // Lossless where the format has it (WebP); else lossy at a high quality.
    bool lossless = false;
};

// The bytes, or empty with why in `why` (an encoder that is not installed).
QByteArray EncodeHeic(const QImage &image, const Encoding &how, QString *why);
QByteArray EncodeAvif(const QImage &image, const Encoding &how, QString *why);
QByteArray EncodeWebp(const QImage &image, const Encoding &how, QString *why);
QByteArray EncodePng(const QImage &image, const Encoding &how, QString *why);

// An animated WebP of the frames (all of one size, each shown whole).
QByteArray EncodeAnimatedWebp(const QList<QImage> &frames, QString *why);

// An EXIF block with IFD0 holding the orientation alone.
QByteArray ExifWithOrientation(int orientation);

// A w x h picture in four coloured quarters: red, green on top; blue, white
// below. Any turn or mirror of it shows.
QImage Quarters(int w, int h);
// Pixels of no pattern, which compress badly: a larger file from a small picture.
QImage Noise(int w, int h, quint32 seed);

} // namespace orb::test
