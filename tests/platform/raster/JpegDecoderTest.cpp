// The JPEG decoder's own parts: EXIF orientation from damaged or odd marker
// data, and the scale chosen by the caller.
#include "platform/raster/JpegDecoder.h"

#include <QBuffer>
#include <QImageWriter>

#include <gtest/gtest.h>

using namespace orb;

namespace {

QByteArray bytes16(bool little, quint16 v)
{
    QByteArray b(2, '\0');
    b[little ? 0 : 1] = char(v & 0xFF);
    b[little ? 1 : 0] = char(v >> 8);
    return b;
}

// "Exif\0\0", a TIFF header in the given byte order and IFD0 with the entries.
QByteArray exif(bool little, const QByteArray &ifd, quint32 ifdOffset = 8)
{
    auto u16 = [&](quint16 v) { return bytes16(little, v); };
    auto u32 = [&](quint32 v) { return little ? u16(v & 0xFFFF) + u16(v >> 16) : u16(v >> 16) + u16(v & 0xFFFF); };
    return QByteArray("Exif\0\0", 6) + (little ? "II" : "MM") + u16(42) + u32(ifdOffset) + ifd;
}

QByteArray entry(bool little, quint16 tag, quint16 type, quint32 count, quint16 value)
{
    auto u16 = [&](quint16 v) { return bytes16(little, v); };
    auto u32 = [&](quint32 v) { return little ? u16(v & 0xFFFF) + u16(v >> 16) : u16(v >> 16) + u16(v & 0xFFFF); };
    return u16(tag) + u16(type) + u32(count) + u16(value) + u16(0);
}

QByteArray count(bool little, quint16 n)
{
    return bytes16(little, n);
}

} // namespace

TEST(ExifOrientation, ReadsItWhereverItStandsAndNeverReadsPastTheData)
{
    struct Row {
        const char *name;
        QByteArray data;
        int orientation;
    };
    const QByteArray other = entry(true, 0x010F, 2, 4, 0); // the camera maker, before it
    const Row rows[] = {
        {"Intel order", exif(true, count(true, 1) + entry(true, 0x0112, 3, 1, 6)), 6},
        {"Motorola order", exif(false, count(false, 1) + entry(false, 0x0112, 3, 1, 8)), 8},
        {"after another tag", exif(true, count(true, 2) + other + entry(true, 0x0112, 3, 1, 3)), 3},
        {"none", exif(true, count(true, 1) + other), 1},
        {"out of range", exif(true, count(true, 1) + entry(true, 0x0112, 3, 1, 9)), 1},
        {"zero", exif(true, count(true, 1) + entry(true, 0x0112, 3, 1, 0)), 1},
        {"wrong type", exif(true, count(true, 1) + entry(true, 0x0112, 4, 1, 6)), 1},
        {"entries claimed past the end", exif(true, count(true, 500) + entry(true, 0x0112, 3, 2, 6)), 1},
        {"IFD past the end", exif(true, count(true, 1) + entry(true, 0x0112, 3, 1, 6), 0xFFFFFFF0u), 1},
        {"cut in the entry", exif(true, count(true, 1) + entry(true, 0x0112, 3, 1, 6)).left(20), 1},
        {"no TIFF header", QByteArray("Exif\0\0", 6), 1},
        {"not EXIF", QByteArray("http://ns.adobe.com/xap/1.0/"), 1},
        {"empty", QByteArray(), 1},
    };
    for (const Row &r : rows)
        EXPECT_EQ(ExifOrientation(r.data), r.orientation) << r.name;
}

TEST(DecodeJpeg, DecodesAtTheScaleAskedForAndRefusesWhatTheCallerRefuses)
{
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image);

    for (int n : {1, 2, 4, 8}) {
        const JpegDecodeResult r = DecodeJpeg(bytes, [n](const JpegHeader &h) {
            EXPECT_EQ(h.size, QSize(400, 300));
            return n;
        });
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        EXPECT_EQ(r.image.size(), QSize((400 + n - 1) / n, (300 + n - 1) / n)); // rounded up
        const QColor c = r.image.pixelColor(r.image.width() / 2, r.image.height() / 2);
        EXPECT_NEAR(c.green(), 200, 8);
        EXPECT_NEAR(c.red(), 10, 8);
    }
    const JpegDecodeResult refused = DecodeJpeg(bytes, [](const JpegHeader &) { return 0; });
    EXPECT_EQ(refused.status, JpegDecodeResult::TooCostly);
    EXPECT_EQ(refused.header.size, QSize(400, 300));
    // Not a JPEG, and a JPEG cut before its frame header.
    EXPECT_EQ(DecodeJpeg("GIF89a", [](const JpegHeader &) { return 1; }).status, JpegDecodeResult::Failed);
    EXPECT_EQ(DecodeJpeg(bytes.left(20), [](const JpegHeader &) { return 1; }).status, JpegDecodeResult::Failed);
}
