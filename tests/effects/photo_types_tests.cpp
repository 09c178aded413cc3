// Photos in HEIF, WebP, AVIF and PNG: the decoders from memory (size, colours,
// bounds, damaged and lying files, cancel, orientation, EXIF) and LoadPhoto
// from a file, the format told by content whatever the file is called. The
// fixtures are made here by the formats' own encoders.
#include "PhotoEncoders.h"
#include "effects/framework/PhotoLoader.h"
#include "platform/raster/AvifDecoder.h"
#include "platform/raster/HeifDecoder.h"
#include "platform/raster/JpegDecoder.h"
#include "platform/raster/PictureKind.h"
#include "platform/raster/WebpDecoder.h"
#include "tests/support/ExifBlock.h"
#include "tests/support/PhotoFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTransform>

#include <gtest/gtest.h>

#include <array>

using namespace orb;
using namespace orb::test;

namespace {

using Encode = QByteArray (*)(const QImage &, const Encoding &, QString *);
using Decode = PictureDecodeResult (*)(const QByteArray &, const ChoosePictureSize &, const PictureLimits &);

// Makes the stored picture claim w x h pixels; false when the format's
// header was not found.
using ClaimSize = bool (*)(QByteArray &, quint32 w, quint32 h);

void putBig32(QByteArray &b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (24 - 8 * i));
}

// HEIF and AVIF: every ispe property (version and flags, then width and
// height, big-endian): the coded image's and, where the picture is a grid of
// them (as libheif writes even a single one), the grid's.
bool claimInIspe(QByteArray &b, quint32 w, quint32 h)
{
    int found = 0;
    for (qsizetype at = b.indexOf("ispe"); at >= 0; at = b.indexOf("ispe", at + 4), ++found) {
        putBig32(b, at + 8, w);
        putBig32(b, at + 12, h);
    }
    return found > 0;
}

// A lossy WebP: the VP8 frame header's 14-bit sizes after the start code.
bool claimInVp8(QByteArray &b, quint32 w, quint32 h)
{
    const qsizetype at = b.indexOf(QByteArray("\x9d\x01\x2a", 3));
    if (at < 0)
        return false;
    b[at + 3] = char(w & 0xFF);
    b[at + 4] = char((w >> 8) & 0x3F);
    b[at + 5] = char(h & 0xFF);
    b[at + 6] = char((h >> 8) & 0x3F);
    return true;
}

quint32 crc32(const QByteArray &bytes)
{
    quint32 c = 0xFFFFFFFFu;
    for (char byte : bytes) {
        c ^= uchar(byte);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// PNG: IHDR's width and height, and the chunk's CRC made to match.
bool claimInIhdr(QByteArray &b, quint32 w, quint32 h)
{
    const qsizetype at = b.indexOf("IHDR");
    if (at < 0)
        return false;
    putBig32(b, at + 4, w);
    putBig32(b, at + 8, h);
    putBig32(b, at + 17, crc32(b.mid(at, 17)));
    return true;
}

struct Type {
    const char *name;
    const char *suffix;
    Encode encode;
    Decode decode; // null: read by Qt's reader
    ClaimSize claim;
    QSize lie;   // a size past every bound the format's header can say
    bool scales; // decodes at a smaller size when asked
    // The fixture turned a quarter clockwise by the format's own means
    // (HEIF, AVIF: irot; WebP: EXIF), with an EXIF block saying the opposite
    // turn where the format has its own transforms.
    Encoding (*turned)();
};

std::ostream &operator<<(std::ostream &os, const Type &t)
{
    return os << t.name;
}

Encoding heicTurned()
{
    Encoding e;
    e.heifOrientation = 6;
    e.exif = ExifWithOrientation(8);
    return e;
}

Encoding avifTurned()
{
    Encoding e;
    e.avifQuarters = 3;
    e.exif = ExifWithOrientation(8);
    return e;
}

Encoding webpTurned()
{
    Encoding e;
    e.exif = ExifWithOrientation(6);
    return e;
}

// The formats with a decoder of their own.
const Type decoded[] = {
    {"heic", "heic", EncodeHeic, DecodeHeif, claimInIspe, {60000, 60000}, false, heicTurned},
    {"avif", "avif", EncodeAvif, DecodeAvif, claimInIspe, {16000, 16000}, false, avifTurned},
    {"webp", "webp", EncodeWebp, DecodeWebp, claimInVp8, {16383, 16383}, true, webpTurned},
};

// Every format LoadPhoto reads besides JPEG (PNG through Qt's reader).
const Type files[] = {
    decoded[0],
    decoded[1],
    decoded[2],
    {"png", "png", EncodePng, nullptr, claimInIhdr, {60000, 60000}, false, nullptr},
};

QSize whole(const PictureHeader &h)
{
    return h.size;
}

// The colour at the middle of each quarter: top left, top right, bottom left,
// bottom right.
std::array<QColor, 4> quarterColours(const QImage &image)
{
    const int w = image.width(), h = image.height();
    return {image.pixelColor(w / 4, h / 4), image.pixelColor(3 * w / 4, h / 4), image.pixelColor(w / 4, 3 * h / 4),
            image.pixelColor(3 * w / 4, 3 * h / 4)};
}

// Whether two pictures' quarters have roughly the same colours (lossy
// coding moves them a little).
::testing::AssertionResult sameQuarters(const QImage &got, const QImage &want)
{
    const auto a = quarterColours(got), b = quarterColours(want);
    for (int i = 0; i < 4; ++i) {
        const int d = std::max({std::abs(a[i].red() - b[i].red()), std::abs(a[i].green() - b[i].green()),
                                std::abs(a[i].blue() - b[i].blue())});
        if (d > 48)
            return ::testing::AssertionFailure() << "quarter " << i << ": got " << a[i].name().toStdString()
                                                 << ", want " << b[i].name().toStdString();
    }
    return ::testing::AssertionSuccess();
}

class PhotoTypeTest : public ::testing::TestWithParam<Type> {
protected:
    // The fixture's bytes, or a skip when this machine cannot make them.
    QByteArray make(const QImage &image, const Encoding &how = {})
    {
        QString why;
        QByteArray bytes = GetParam().encode(image, how, &why);
        if (bytes.isEmpty())
            skipWhy = why.isEmpty() ? QStringLiteral("no encoder") : why;
        return bytes;
    }
    QString skipWhy;
};

// The decoders themselves, from memory.
class PhotoDecoder : public PhotoTypeTest {};
// LoadPhoto on a file.
class PhotoFile : public PhotoTypeTest {};

#define MAKE_OR_SKIP(var, ...)                                                                                         \
    const QByteArray var = make(__VA_ARGS__);                                                                          \
    if (var.isEmpty())                                                                                                 \
        GTEST_SKIP() << skipWhy.toStdString();

} // namespace

TEST(SniffPicture, TellsFormatsByTheirFirstBytesAlone)
{
    auto ftyp = [](const char *major, const QByteArray &compatible) {
        const QByteArray body = QByteArray(major, 4) + QByteArray(4, '\0') + compatible;
        QByteArray box(4, '\0');
        putBig32(box, 0, quint32(8 + body.size()));
        return box + "ftyp" + body + QByteArray("\0\0\0\x08meta", 8);
    };
    const struct Row {
        const char *name;
        QByteArray bytes;
        PictureKind kind;
    } rows[] = {
        {"JPEG", QByteArray("\xFF\xD8\xFF\xE0", 4), PictureKind::Jpeg},
        {"PNG", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16), PictureKind::Png},
        {"WebP", QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16), PictureKind::Webp},
        {"a phone's HEIC", ftyp("heic", "mif1heic"), PictureKind::Heif},
        {"HEIF by its general brand", ftyp("mif1", "heic"), PictureKind::Heif},
        {"a HEIF sequence", ftyp("msf1", "hevc"), PictureKind::Heif},
        {"AVIF", ftyp("avif", "mif1miaf"), PictureKind::Avif},
        {"AVIF by its general brand", ftyp("mif1", "miafavif"), PictureKind::Avif},
        {"an AVIF sequence", ftyp("avis", "msf1"), PictureKind::Avif},
        {"an MP4 video", ftyp("isom", "isomavc1mp41"), PictureKind::Unknown},
        {"a RIFF sound", QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16), PictureKind::Unknown},
        {"a brand past the box's end", ftyp("mif1", "").left(16) + "avif", PictureKind::Heif},
        {"too short",
         QByteArray("\0\0\0\x18"
                    "ft",
                    6),
         PictureKind::Unknown},
        {"empty", QByteArray(), PictureKind::Unknown},
    };
    for (const Row &r : rows)
        EXPECT_EQ(SniffPicture(r.bytes), r.kind) << r.name;
}

TEST(NormalizedExif, FindsTheTiffHeaderHoweverTheFormatPrefixesIt)
{
    const QByteArray tiff = ExifWithOrientation(6).mid(6);
    const QByteArray want = QByteArray("Exif\0\0", 6) + tiff;
    EXPECT_EQ(NormalizedExif(tiff), want);
    EXPECT_EQ(NormalizedExif(want), want);
    EXPECT_EQ(NormalizedExif(QByteArray("\0\0", 2) + want), want);
    EXPECT_EQ(ExifOrientation(NormalizedExif(tiff)), 6);
    EXPECT_TRUE(NormalizedExif(QByteArray(64, 'x') + tiff).isEmpty());
    EXPECT_TRUE(NormalizedExif("II*").isEmpty());
    EXPECT_TRUE(NormalizedExif({}).isEmpty());
}

TEST_P(PhotoDecoder, DecodesToItsSizeAndColours)
{
    const QImage source = Quarters(64, 48);
    MAKE_OR_SKIP(bytes, source);
    const PictureDecodeResult r = GetParam().decode(bytes, whole, {});
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.header.size, QSize(64, 48));
    EXPECT_EQ(r.header.orientation, 1);
    EXPECT_EQ(r.image.size(), QSize(64, 48));
    EXPECT_EQ(r.image.format(), QImage::Format_RGB32);
    EXPECT_TRUE(r.exif.isEmpty());
    EXPECT_TRUE(sameQuarters(r.image, source));
    // Opaque as Qt's RGB32 requires: every alpha byte 0xFF.
    for (int y = 0; y < r.image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(r.image.constScanLine(y));
        for (int x = 0; x < r.image.width(); ++x)
            ASSERT_EQ(qAlpha(row[x]), 255) << x << "," << y;
    }
}

TEST_P(PhotoDecoder, DecodesSmallerWhereTheLibraryScales)
{
    const QImage source = Quarters(64, 48);
    MAKE_OR_SKIP(bytes, source);
    const PictureDecodeResult r = GetParam().decode(bytes, [](const PictureHeader &) { return QSize(16, 12); }, {});
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.header.size, QSize(64, 48));
    EXPECT_EQ(r.image.size(), GetParam().scales ? QSize(16, 12) : QSize(64, 48));
    EXPECT_TRUE(sameQuarters(r.image, source));
}

TEST_P(PhotoDecoder, ALyingHeaderIsRefusedBeforeAnythingItsSizeIsAllocated)
{
    MAKE_OR_SKIP(bytes, Quarters(64, 48));
    QByteArray lying = bytes;
    const QSize lie = GetParam().lie;
    ASSERT_TRUE(GetParam().claim(lying, quint32(lie.width()), quint32(lie.height())));
    // Accepted by the caller: the memory bound refuses it.
    PictureLimits limits;
    limits.maxMemoryBytes = DefaultDecodeBytes;
    PictureDecodeResult r = GetParam().decode(lying, whole, limits);
    EXPECT_EQ(r.status, PictureDecodeResult::TooCostly) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(QStringLiteral("too large"))) << r.error.toStdString();
    EXPECT_TRUE(r.image.isNull());
    // Refused by the caller once it sees the size.
    QSize seen;
    r = GetParam().decode(lying,
                          [&](const PictureHeader &h) {
                              seen = h.size;
                              return QSize();
                          },
                          {});
    EXPECT_EQ(r.status, PictureDecodeResult::TooCostly);
    EXPECT_EQ(seen, lie);
    EXPECT_EQ(r.header.size, lie);
}

TEST_P(PhotoDecoder, ACutFileFailsCleanly)
{
    MAKE_OR_SKIP(bytes, Noise(64, 48, 7));
    for (qsizetype keep :
         {qsizetype(0), qsizetype(4), qsizetype(12), qsizetype(30), bytes.size() / 2, bytes.size() - 16}) {
        const PictureDecodeResult r = GetParam().decode(bytes.left(keep), whole, {});
        EXPECT_EQ(r.status, PictureDecodeResult::Failed) << keep << " of " << bytes.size() << " bytes";
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_TRUE(r.image.isNull());
    }
}

TEST_P(PhotoDecoder, ACancelBeforeOrWhileDecodingSaysCancelled)
{
    // Large enough for WebP to be fed in more than one slice.
    MAKE_OR_SKIP(bytes, Noise(384, 384, 11));
    int asks = 0;
    PictureLimits counting;
    counting.cancelled = [&] {
        ++asks;
        return false;
    };
    ASSERT_TRUE(GetParam().decode(bytes, whole, counting).ok());
    // Before the decode, and at least once while or after the library works.
    ASSERT_GE(asks, 2);
    for (int stopAt = 1; stopAt <= asks; ++stopAt) {
        int n = 0;
        PictureLimits limits;
        limits.cancelled = [&] { return ++n >= stopAt; };
        const PictureDecodeResult r = GetParam().decode(bytes, whole, limits);
        EXPECT_EQ(r.status, PictureDecodeResult::Cancelled) << "cancelled at ask " << stopAt << " of " << asks;
        EXPECT_TRUE(r.image.isNull());
        EXPECT_EQ(n, stopAt) << "asked again after saying stop";
    }
}

TEST_P(PhotoDecoder, HandsBackTheExifBlock)
{
    Encoding how;
    how.exif = ExifWithOrientation(3);
    MAKE_OR_SKIP(bytes, Quarters(64, 48), how);
    const PictureDecodeResult r = GetParam().decode(bytes, whole, {});
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_TRUE(r.exif.startsWith(QByteArray("Exif\0\0", 6))) << r.exif.toHex().toStdString();
    EXPECT_EQ(ExifOrientation(r.exif), 3);
}

TEST_P(PhotoDecoder, LoadPhotoReadsTheDateTakenFromTheExifBlock)
{
    ExifFields fields;
    fields.taken = "2021:07:14 18:30:05";
    fields.offset = "+02:00";
    Encoding how;
    how.exif = exifBlock(fields);
    MAKE_OR_SKIP(bytes, Quarters(64, 48), how);
    MAKE_OR_SKIP(plain, Quarters(64, 48));
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    const QString suffix = QStringLiteral(".") + GetParam().suffix;
    const PhotoLoadResult r = LoadPhoto(writeBytes(dir, "dated" + suffix, bytes), PhotoFit::height(24));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    ASSERT_TRUE(r.taken.has_value());
    EXPECT_EQ(*r.taken, QDateTime(QDate(2021, 7, 14), QTime(18, 30, 5), Qt::OffsetFromUTC, 7200));
    const PhotoLoadResult undated = LoadPhoto(writeBytes(dir, "undated" + suffix, plain), PhotoFit::height(24));
    ASSERT_TRUE(undated.ok()) << undated.error.toStdString();
    EXPECT_FALSE(undated.taken.has_value());
}

TEST_P(PhotoDecoder, ATurnedPhotoComesOutUprightTurnedOnce)
{
    const QImage source = Quarters(64, 48);
    MAKE_OR_SKIP(bytes, source, GetParam().turned());
    QTemporaryDir tmp;
    const QString path = writeBytes(QDir(tmp.path()), QStringLiteral("turned.") + GetParam().suffix, bytes);
    const PhotoLoadResult r = LoadPhoto(path, PhotoFit::height(64));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.image.size(), QSize(48, 64));
    EXPECT_TRUE(sameQuarters(r.image, source.transformed(QTransform().rotate(90))));
}

TEST_P(PhotoFile, LoadsFromAFileByContentWhateverItsName)
{
    const QImage source = Quarters(64, 48);
    MAKE_OR_SKIP(bytes, source);
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    for (const QString &name : {QStringLiteral("photo.") + GetParam().suffix, QStringLiteral("named-wrongly.jpg"),
                                QStringLiteral("no-suffix")}) {
        const QString path = writeBytes(dir, name, bytes);
        EXPECT_EQ(GlanceAtPhoto(path), PhotoGlance::Plausible) << name.toStdString();
        for (PhotoFit fit : {PhotoFit::height(24), PhotoFit::width(40), PhotoFit::none()}) {
            const PhotoLoadResult r = LoadPhoto(path, fit);
            ASSERT_TRUE(r.ok()) << name.toStdString() << ": " << r.error.toStdString();
            EXPECT_EQ(r.image.size(), FittedSize({64, 48}, fit)) << name.toStdString();
            EXPECT_TRUE(sameQuarters(r.image, source)) << name.toStdString();
        }
    }
}

TEST_P(PhotoFile, KeepsTransparency)
{
    // Opaque red on the left, half-transparent blue on the right.
    QImage source(64, 48, QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, x < 32 ? qRgba(255, 0, 0, 255) : qRgba(0, 0, 255, 128));
    MAKE_OR_SKIP(bytes, source);
    QTemporaryDir tmp;
    const QString path = writeBytes(QDir(tmp.path()), QStringLiteral("clear.") + GetParam().suffix, bytes);
    const PhotoLoadResult r = LoadPhoto(path, PhotoFit::none());
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_TRUE(r.image.hasAlphaChannel());
    const QColor left = r.image.pixelColor(8, 24), right = r.image.pixelColor(56, 24);
    EXPECT_GT(left.red(), 220);
    EXPECT_GT(left.alpha(), 240);
    EXPECT_GT(right.blue(), 200);
    EXPECT_LT(right.red(), 40);
    EXPECT_NEAR(right.alpha(), 128, 16);
    if (GetParam().decode) {
        const PictureDecodeResult d = GetParam().decode(bytes, whole, {});
        ASSERT_TRUE(d.ok()) << d.error.toStdString();
        EXPECT_TRUE(d.header.alpha);
        EXPECT_EQ(d.image.format(), QImage::Format_ARGB32_Premultiplied);
        // Premultiplied: the colour scaled by its alpha, never above it.
        const QRgb stored = d.image.pixel(56, 24);
        EXPECT_LE(qBlue(stored), qAlpha(stored));
        EXPECT_NEAR(qBlue(stored), qAlpha(stored), 16);
    }
}

TEST_P(PhotoFile, LoadPhotoSaysTooLargeForALyingHeaderAndFailsACutFile)
{
    QuietDecoderMessages();
    MAKE_OR_SKIP(bytes, Noise(64, 48, 3));
    QByteArray lying = bytes;
    ASSERT_TRUE(GetParam().claim(lying, quint32(GetParam().lie.width()), quint32(GetParam().lie.height())));
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    const QString suffix = QStringLiteral(".") + GetParam().suffix;
    PhotoLoadResult r = LoadPhoto(writeBytes(dir, "lying" + suffix, lying), PhotoFit::height(600));
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.error.contains(QStringLiteral("too large"))) << r.error.toStdString();
    r = LoadPhoto(writeBytes(dir, "cut" + suffix, bytes.left(bytes.size() / 2)), PhotoFit::height(600));
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_FALSE(r.cancelled);
}

std::string nameOf(const ::testing::TestParamInfo<Type> &info)
{
    return info.param.name;
}
INSTANTIATE_TEST_SUITE_P(Types, PhotoDecoder, ::testing::ValuesIn(decoded), nameOf);
INSTANTIATE_TEST_SUITE_P(Types, PhotoFile, ::testing::ValuesIn(files), nameOf);

TEST(WebpAnimation, ShowsItsFirstFrame)
{
    const QImage first = Quarters(64, 48);
    QString why;
    const QByteArray bytes = EncodeAnimatedWebp({first, first.mirrored(true, true)}, &why);
    ASSERT_FALSE(bytes.isEmpty()) << why.toStdString();
    const PictureDecodeResult r = DecodeWebp(bytes, whole, {});
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_TRUE(r.header.animated);
    EXPECT_EQ(r.image.size(), QSize(64, 48));
    EXPECT_TRUE(sameQuarters(r.image, first));
    // Cut inside its second frame: the file cannot be taken apart.
    EXPECT_EQ(DecodeWebp(bytes.left(bytes.size() - 20), whole, {}).status, PictureDecodeResult::Failed);
}

// Every combination of AVIF's irot and imir, applied by us (libavif only
// reports them), against the turn the file describes and against libheif's
// own reading of the same file (libheif applies them itself).
TEST(AvifTransforms, EveryTurnAndMirrorComesOutAsTheFileDescribes)
{
    const QImage source = Quarters(64, 48);
    for (int quarters = 0; quarters < 4; ++quarters) {
        for (int mirror : {-1, 0, 1}) {
            Encoding how;
            how.avifQuarters = quarters;
            how.avifMirror = mirror;
            QString why;
            const QByteArray bytes = EncodeAvif(source, how, &why);
            if (bytes.isEmpty())
                GTEST_SKIP() << why.toStdString();
            QImage want = source.transformed(QTransform().rotate(-90.0 * quarters));
            if (mirror == 0)
                want = want.mirrored(false, true);
            else if (mirror == 1)
                want = want.mirrored(true, false);
            QTemporaryDir tmp;
            const PhotoLoadResult r = LoadPhoto(writeBytes(QDir(tmp.path()), "t.avif", bytes), PhotoFit::none());
            ASSERT_TRUE(r.ok()) << r.error.toStdString();
            EXPECT_EQ(r.image.size(), want.size()) << quarters << " " << mirror;
            EXPECT_TRUE(sameQuarters(r.image, want)) << "irot " << quarters << ", imir " << mirror;
            const PictureDecodeResult heif = DecodeHeif(bytes, whole, {});
            if (heif.ok()) {
                EXPECT_TRUE(sameQuarters(r.image, heif.image)) << "libheif: irot " << quarters << ", imir " << mirror;
            }
        }
    }
}
