// The JPEG decoder's own parts: EXIF orientation from damaged or odd marker
// data, the scale chosen by the caller, and progressive pictures read
// without the scans a small decode does not use.
#include "platform/raster/JpegDecoder.h"
#include "platform/raster/JpegScans.h"

#include <QBuffer>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

extern "C" {
#include <jpeglib.h>
}

using namespace orb;

namespace {

// Splits v into two bytes in the order asked for: 0x0112 becomes 12 01 when little and 01 12
// otherwise. The builders below take their numbers through here, so the same flag has to be passed
// to each part of one block.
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
    // A 32-bit number is two 16-bit halves, low half first when little: 8 becomes 08 00 00 00, or
    // 00 00 00 08 in Motorola order.
    auto u32 = [&](quint32 v) { return little ? u16(v & 0xFFFF) + u16(v >> 16) : u16(v >> 16) + u16(v & 0xFFFF); };
    // The length 6 is spelled out because the prefix ends in NULs, where a plain C string would
    // stop. ifdOffset counts from the "II" or "MM", not from the prefix, so the default 8 (2 + 2 +
    // 4 header bytes) points at the ifd that follows directly.
    return QByteArray("Exif\0\0", 6) + (little ? "II" : "MM") + u16(42) + u32(ifdOffset) + ifd;
}

// One 12-byte IFD entry. A 16-bit value sits in the first two bytes of the four-byte value field
// in both byte orders, so the padding comes after it either way.
QByteArray entry(bool little, quint16 tag, quint16 type, quint32 count, quint16 value)
{
    auto u16 = [&](quint16 v) { return bytes16(little, v); };
    auto u32 = [&](quint32 v) { return little ? u16(v & 0xFFFF) + u16(v >> 16) : u16(v >> 16) + u16(v & 0xFFFF); };
    return u16(tag) + u16(type) + u32(count) + u16(value) + u16(0);
}

// The entry count that opens an IFD. It is written by hand and not derived from the entries, so a
// row can claim 500 of them and supply one.
QByteArray count(bool little, quint16 n)
{
    return bytes16(little, n);
}

} // namespace

// Rows without a usable orientation expect 1, the upright default, so bad data can't turn a
// picture. The offset 0xFFFFFFF0 is near the top of 32 bits: adding 16 to it there wraps to 0, so
// a bounds check done by such a sum would let it through. The row cut to 20 bytes keeps 6 of
// prefix, 8 of header and 2 of count, which leaves only the tag and type of the entry.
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

    // Sizes round up: at n = 8 the height is (300 + 7) / 8 = 38, and the width is exactly 50.
    for (int n : {1, 2, 4, 8}) {
        const JpegDecodeResult r = DecodeJpeg(bytes, [n](const JpegHeader &h) {
            EXPECT_EQ(h.size, QSize(400, 300));
            return n;
        });
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        EXPECT_EQ(r.image.size(), QSize((400 + n - 1) / n, (300 + n - 1) / n)); // rounded up
        // JPEG is lossy, so the middle pixel gets a tolerance of 8. That is still tight enough to
        // catch red and blue swapped, as red would then read about 30 instead of 10.
        const QColor c = r.image.pixelColor(r.image.width() / 2, r.image.height() / 2);
        EXPECT_NEAR(c.green(), 200, 8);
        EXPECT_NEAR(c.red(), 10, 8);
    }
    // Returning 0 as the scale is how a caller refuses. The header must be filled in even so,
    // since the caller may want to say how large the refused picture was.
    const JpegDecodeResult refused = DecodeJpeg(bytes, [](const JpegHeader &) { return 0; });
    EXPECT_EQ(refused.status, JpegDecodeResult::TooCostly);
    EXPECT_EQ(refused.header.size, QSize(400, 300));
    // Not a JPEG, and a JPEG cut before its frame header.
    EXPECT_EQ(DecodeJpeg("GIF89a", [](const JpegHeader &) { return 1; }).status, JpegDecodeResult::Failed);
    EXPECT_EQ(DecodeJpeg(bytes.left(20), [](const JpegHeader &) { return 1; }).status, JpegDecodeResult::Failed);
}

namespace {

// A photo-like picture (gradients and fine grain) as a JPEG written by Qt:
// progressive or not, colour (4:2:0) or grey.
QByteArray grainyJpeg(QSize size, bool progressive, bool grey)
{
    QImage image(size, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            // A fixed seed and unsigned arithmetic that wraps at 32 bits give the same grain on
            // every run. The shift keeps the top five bits, 0 to 31, so grain runs from -16 to 15.
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 27) - 16;
            image.setPixel(x, y,
                           qRgb(std::clamp(x * 255 / size.width() + grain, 0, 255),
                                std::clamp(y * 255 / size.height() - grain, 0, 255),
                                std::clamp(128 + grain * 3, 0, 255)));
        }
    if (grey)
        image = image.convertToFormat(QImage::Format_Grayscale8);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.setQuality(88);
    writer.write(image);
    return bytes;
}

// The library's own decode of every scan in the file at 1/n, with its default
// settings: what the decoder must give.
QImage libraryDecode(const QByteArray &bytes, int n)
{
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    // A file cut short makes the library warn; the empty handler keeps that quiet and decoding
    // goes on. Fatal errors still reach the standard handler, which ends the process, so bytes
    // must at least hold a readable header.
    errors.emit_message = [](j_common_ptr, int) {};
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    // These settings belong between the two calls: jpeg_read_header fills in defaults that would
    // overwrite them, and jpeg_start_decompress works out the output size from them.
    cinfo.scale_num = 1;
    cinfo.scale_denom = n;
    // Matches how Format_RGB32 lies in memory on a little-endian machine, so rows can be written
    // straight into the image.
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    QImage image(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
    // jpeg_read_scanlines advances output_scanline itself, which is what ends this loop.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = image.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return image;
}

// Offsets of the scans (their FF DA markers) in the file.
QList<qsizetype> scanStarts(const QByteArray &jpeg)
{
    QList<qsizetype> at;
    // Searching for the bare byte pair works inside scan data, because there an FF that belongs to
    // the data is followed by 00. The search resumes two bytes on, past the marker just found.
    for (qsizetype i = jpeg.indexOf("\xFF\xDA"); i >= 0; i = jpeg.indexOf("\xFF\xDA", i + 2))
        at.append(i);
    return at;
}

} // namespace

TEST(DecodeJpeg, ProgressivePhotosAreTheLibrarysOwnPictureAtEveryScale)
{
    // Neither side is a multiple of 8, so partial blocks at the right and bottom edges are part of
    // every comparison; at 1/8 the picture is 26 by 19.
    const QByteArray colour = grainyJpeg({203, 151}, true, false);
    const QByteArray grey = grainyJpeg({203, 151}, true, true);
    const QByteArray baseline = grainyJpeg({203, 151}, false, false);
    // FF C2 marks a progressive frame. Without this check a writer that ignored the setting would
    // leave the test comparing baseline files only.
    ASSERT_TRUE(colour.contains("\xFF\xC2") && grey.contains("\xFF\xC2"));
    // Fifty more scans of luma AC coefficients than the limit allows: refused
    // where they are read, decoded where they are not (at 1/8 only the chroma
    // scans and those of DC coefficients are).
    const QList<qsizetype> scans = scanStarts(colour);
    // Everything from the last scan's marker up to, but not including, the two-byte end marker, so
    // that copies can be strung together before a new end marker.
    const QByteArray lastScan = colour.mid(scans.last(), colour.size() - 2 - scans.last());
    QByteArray manyScans = colour.chopped(2);
    for (int i = 0; i < 50; ++i)
        manyScans += lastScan;
    manyScans += "\xFF\xD9";
    JpegLimits fewScans;
    fewScans.maxScans = 20;
    for (int n : {1, 2, 4, 8}) {
        SCOPED_TRACE(n);
        const JpegDecodeResult r = DecodeJpeg(
            manyScans, [n](const JpegHeader &) { return n; }, fewScans);
        EXPECT_EQ(r.status, n == 8 ? JpegDecodeResult::Ok : JpegDecodeResult::TooCostly) << r.error.toStdString();
        if (r.ok()) {
            // The added scans hold nothing a 1/8 decode uses, so the result has to equal that of
            // the file without them.
            EXPECT_TRUE(r.image == libraryDecode(colour, 8));
        }
    }
    struct Row {
        const char *name;
        QByteArray bytes;
    } rows[] = {
        {"colour, 4:2:0", colour},
        {"grey", grey},
        {"baseline", baseline},
        {"cut short (read as it is)", colour.left(colour.size() * 7 / 10)},
    };
    // The comparison is exact, with no tolerance: a scan wrongly left out may change pixels only
    // slightly and would otherwise go unnoticed.
    for (const Row &row : rows) {
        for (int n : {1, 2, 4, 8}) {
            SCOPED_TRACE(std::string(row.name) + " at 1/" + std::to_string(n));
            const JpegDecodeResult r = DecodeJpeg(row.bytes, [n](const JpegHeader &) { return n; });
            ASSERT_TRUE(r.ok()) << r.error.toStdString();
            EXPECT_TRUE(r.image == libraryDecode(row.bytes, n));
        }
    }
}

TEST(JpegWithoutScans, LeavesOutTheScansAskedAndRefusesBytesItCannotTakeApart)
{
    const QByteArray progressive = grainyJpeg({320, 240}, true, false);
    const QList<qsizetype> scans = scanStarts(progressive);
    // Returning true drops the scan. In a progressive file DC coefficients (index 0) never share a
    // scan with AC ones, so a start above 0 picks out exactly the AC scans.
    const auto dropAc = [](const JpegScanHeader &s) { return s.spectralStart > 0; };
    const QByteArray dcOnly = JpegWithoutScans(progressive, dropAc);
    ASSERT_FALSE(dcOnly.isEmpty());
    EXPECT_LT(scanStarts(dcOnly).size(), scans.size());
    EXPECT_LT(dcOnly.size() * 3, progressive.size()) << "the AC scans are most of a grainy picture";
    EXPECT_TRUE(dcOnly.startsWith(progressive.left(scans[0]))) << "everything before the first scan is kept";
    EXPECT_TRUE(dcOnly.endsWith("\xFF\xD9"));

    // With nothing dropped, a file that can be taken apart must come back byte for byte. The row
    // with fill bytes is the exception: its two extra FF are left out, which gives the plain file
    // again.
    const auto keepAll = [](const JpegScanHeader &) { return false; };
    QByteArray lengthPastEnd = progressive;
    // The two bytes after the marker are the header's length, high byte first, so 0x7F here claims
    // at least 0x7F00 = 32512 bytes.
    lengthPastEnd[scans[0] + 2] = char(0x7F);
    const QByteArray baseline = grainyJpeg({96, 64}, false, false);
    struct Row {
        const char *name;
        QByteArray bytes;
        QByteArray expected; // empty: refused
    } rows[] = {
        {"a whole progressive file", progressive, progressive},
        {"a whole baseline file", baseline, baseline},
        {"fill bytes before a marker", progressive.left(scans[1]) + "\xFF\xFF" + progressive.mid(scans[1]),
         progressive},
        {"cut inside a scan", progressive.left(scans[1] + 10), {}},
        {"cut inside a segment's length", progressive.left(4), {}},
        {"no end marker", progressive.chopped(2), {}},
        {"a scan header's length past the end", lengthPastEnd, {}},
        {"not a JPEG", QByteArray("GIF89a........"), {}},
        {"nothing", QByteArray(), {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A refusal is an empty result, and QByteArray treats null and empty as equal, so either
        // passes.
        EXPECT_EQ(JpegWithoutScans(row.bytes, keepAll), row.expected);
    }
}
