// Loading and fitting photos: sizes, damaged files, orientation, huge claims.
#include "Fixtures.h"
#include "effects/framework/PhotoLoader.h"

#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include "platform/raster/NativePath.h"
#include "tests/support/RawFiles.h"
#endif

using namespace orb;
using namespace orb::test;

TEST(FittedSize, FixedSideAndRoundingHalfToEven)
{
    struct Row {
        QSize in;
        PhotoFit fit;
        QSize out;
    } rows[] = {
        {{4000, 3000}, PhotoFit::height(600), {800, 600}},
        {{3000, 4000}, PhotoFit::height(600), {450, 600}},
        {{1920, 1080}, PhotoFit::height(600), {1067, 600}},
        {{4000, 3000}, PhotoFit::width(600), {600, 450}},
        {{4000, 3000}, PhotoFit::width(300), {300, 225}},
        {{800, 600}, PhotoFit::height(600), {800, 600}},
        {{1001, 400}, PhotoFit::height(600), {1502, 600}}, // 1501.5 -> even
        {{1003, 400}, PhotoFit::height(600), {1504, 600}}, // 1504.5 -> even
        // No fit: as large as the screen can show (2048 at least), proportions kept.
        {{4000, 3000}, PhotoFit::none(), {2048, 1536}},
        {{3000, 5000}, PhotoFit::none(), {1229, 2048}},
        {{1600, 1200}, PhotoFit::none(), {1600, 1200}},
        // A side that would round to 0 stays 1 pixel.
        {{1, 2000}, PhotoFit::height(600), {1, 600}},
        {{2000, 1}, PhotoFit::width(600), {600, 1}},
        // Nothing larger than 8192 on a side, proportions kept.
        {{30000, 1000}, PhotoFit::height(600), {8192, 273}},
        {{65000, 8}, PhotoFit::height(600), {8192, 1}},
        {{1, 60000}, PhotoFit::width(300), {1, 8192}},
    };
    for (const Row &r : rows)
        EXPECT_EQ(FittedSize(r.in, r.fit), r.out) << r.in.width() << "x" << r.in.height();
}

TEST(LoadPhoto, DecodesAndFitsKeepingThePicture)
{
    QTemporaryDir tmp;
    const QString path = writeJpeg(QDir(tmp.path()), "a.jpg", 1600, 1200);
    for (PhotoFit fit : {PhotoFit::height(600), PhotoFit::height(150), PhotoFit::width(300), PhotoFit::none()}) {
        const PhotoLoadResult r = LoadPhoto(path, fit);
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        EXPECT_EQ(r.image.size(), FittedSize({1600, 1200}, fit));
        const QColor left = r.image.pixelColor(r.image.width() / 4, r.image.height() / 2);
        const QColor right = r.image.pixelColor(3 * r.image.width() / 4, r.image.height() / 2);
        EXPECT_GT(left.red(), 200);
        EXPECT_LT(left.blue(), 60);
        EXPECT_GT(right.blue(), 200);
        EXPECT_LT(right.red(), 60);
    }
}

TEST(LoadPhoto, BadFilesAreErrorsNotCrashes)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    // A valid JPEG that claims to be 60000 x 60000 pixels.
    QByteArray huge;
    {
        const QString small = writeJpeg(dir, "small.jpg", 16, 16);
        QFile f(small);
        f.open(QIODevice::ReadOnly);
        huge = f.readAll();
        const int sof = int(huge.indexOf("\xFF\xC0"));
        ASSERT_GT(sof, 0);
        for (int i : {5, 7}) { // height then width, big-endian
            huge[sof + i] = char(0xEA);
            huge[sof + i + 1] = char(0x60);
        }
    }
    // The start of a JPEG header, cut off after the JFIF marker's name.
    static const char truncated[] = "\xFF\xD8\xFF\xE0\x00\x10JFIF";
    static_assert(sizeof truncated - 1 == 10);
    const QString cases[] = {
        writeBytes(dir, "empty.jpg", {}),
        writeBytes(dir, "noise.jpg", QByteArray(5000, '\x5A')),
        writeBytes(dir, "truncated.jpg", QByteArray(truncated, sizeof truncated - 1)),
        writeBytes(dir, "huge.jpg", huge),
        dir.filePath("missing.jpg"),
        QString(),
    };
    for (const QString &p : cases) {
        const PhotoLoadResult r = LoadPhoto(p, PhotoFit::height(600));
        EXPECT_FALSE(r.ok()) << p.toStdString();
        EXPECT_FALSE(r.error.isEmpty()) << p.toStdString();
    }
}

#ifdef Q_OS_UNIX
TEST(LoadPhoto, OpensNamesThatAreNotUtf8ByTheirBytes)
{
    RawTempDir tmp;
    const QDir dir(tmp.path());
    // A Latin-1 folder and file name (byte E9), beside the UTF-8 spelling of the
    // same name holding something that is no picture.
    const QByteArray folder = utf8Bytes(tmp.path()) + "/caf\xE9";
    const QByteArray latin1 = folder + "/\xE9t\xE9.jpg";
    ASSERT_TRUE(makeRawDir(folder));
    ASSERT_TRUE(renameRaw(utf8Bytes(writeJpeg(dir, "plain.jpg", 400, 300)), latin1));
    ASSERT_TRUE(makeRawDir(utf8Bytes(tmp.path()) + "/caf\xC3\xA9"));
    writeBytes(dir, QString::fromUtf8("caf\xC3\xA9/\xC3\xA9t\xC3\xA9.jpg"), "not a picture");

    const PhotoLoadResult r = LoadPhoto(PathFromNative(latin1), PhotoFit::height(150));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.image.size(), QSize(200, 150));
}

TEST(LoadPhoto, RefusesAFifoAtOnce)
{
    // A FIFO with no writer: opening it to read would wait for one for ever.
    RawTempDir tmp;
    const QByteArray fifo = utf8Bytes(tmp.path()) + "/pipe.jpg";
    ASSERT_TRUE(makeFifo(fifo));
    const PhotoLoadResult r = LoadPhoto(PathFromNative(fifo), PhotoFit::height(600));
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.error.contains(QLatin1String("Not a regular file"))) << r.error.toStdString();
}
#endif

TEST(LoadPhoto, FitThatLeavesNoPixelsIsAnErrorThatSaysSo)
{
    QTemporaryDir tmp;
    const QString path = writeJpeg(QDir(tmp.path()), "a.jpg", 64, 48);
    // A window with no height yet asks for pictures 0 pixels high.
    for (PhotoFit fit : {PhotoFit::height(0), PhotoFit::width(0)}) {
        const QSize size = FittedSize({64, 48}, fit);
        ASSERT_TRUE(size.isEmpty());
        const PhotoLoadResult r = LoadPhoto(path, fit);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error, QStringLiteral("could not scale the picture to %1 x %2").arg(size.width()).arg(size.height()));
    }
}

namespace {

// A JPEG stored w x h (left red, right blue) with EXIF orientation `o`.
QString writeOriented(const QDir &dir, int w, int h, quint16 o)
{
    const QString plain = writeJpeg(dir, "plain.jpg", w, h);
    QFile f(plain);
    f.open(QIODevice::ReadOnly);
    QByteArray jpeg = f.readAll();
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    tiff += QByteArray("\x01\0", 2);                 // one entry
    tiff += QByteArray("\x12\x01\x03\0\x01\0\0\0", 8); // orientation, SHORT, count 1
    tiff += char(o & 0xFF);
    tiff += char(o >> 8);
    tiff += QByteArray(2, '\0');
    tiff += QByteArray(4, '\0'); // no next IFD
    QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    const int len = int(app1.size()) + 2;
    QByteArray seg("\xFF\xE1", 2);
    seg += char(len >> 8);
    seg += char(len & 0xFF);
    seg += app1;
    jpeg.insert(2, seg);
    return writeBytes(dir, QStringLiteral("oriented%1.jpg").arg(o), jpeg);
}

} // namespace

TEST(LoadPhoto, PhoneOrientationComesOutUpright)
{
    QTemporaryDir tmp;
    // Stored landscape, marked "turn 90 degrees clockwise": the left (red) half
    // ends up on top of a portrait picture.
    const QString path = writeOriented(QDir(tmp.path()), 800, 400, 6);
    for (PhotoFit fit : {PhotoFit::height(600), PhotoFit::height(100), PhotoFit::none()}) {
        const PhotoLoadResult r = LoadPhoto(path, fit);
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        EXPECT_EQ(r.image.size(), FittedSize({400, 800}, fit));
        const QColor top = r.image.pixelColor(r.image.width() / 2, r.image.height() / 4);
        const QColor bottom = r.image.pixelColor(r.image.width() / 2, 3 * r.image.height() / 4);
        EXPECT_GT(top.red(), 200);
        EXPECT_GT(bottom.blue(), 200);
    }
}

TEST(LoadPhoto, ExtremeShapesAreShownWithinTheSizeLimit)
{
    // A strip far under the pixel guard whose fit would be millions of pixels
    // wide, a panorama, and a photo one pixel wide.
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    struct Row {
        QSize file;
        PhotoFit fit;
        QSize shown;
    } rows[] = {
        {{65000, 8}, PhotoFit::height(600), {8192, 1}},
        {{20000, 500}, PhotoFit::height(600), {8192, 205}},
        {{1, 2000}, PhotoFit::height(600), {1, 600}},
        {{3000, 2000}, PhotoFit::none(), {2048, 1365}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(r.file.width()).arg(r.file.height()).toStdString());
        const QString path = writeJpeg(dir, "shape.jpg", r.file.width(), r.file.height());
        const PhotoLoadResult loaded = LoadPhoto(path, r.fit);
        ASSERT_TRUE(loaded.ok()) << loaded.error.toStdString();
        EXPECT_EQ(loaded.image.size(), r.shown);
    }
}
