// Loading and fitting photos: sizes, damaged files, orientation, huge claims.
#include "Fixtures.h"
#include "effects/framework/PhotoLoader.h"

#include <gtest/gtest.h>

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
        {{4000, 3000}, PhotoFit::none(), {4000, 3000}},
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

TEST(LoadPhoto, FitThatLeavesNoPixelsIsAnErrorThatSaysSo)
{
    QTemporaryDir tmp;
    const QString path = writeJpeg(QDir(tmp.path()), "a.jpg", 64, 48);
    // A window with no height yet asks for pictures 0 pixels high.
    for (PhotoFit fit : {PhotoFit::height(0), PhotoFit::width(0)}) {
        ASSERT_EQ(FittedSize({64, 48}, fit), QSize(0, 0));
        const PhotoLoadResult r = LoadPhoto(path, fit);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error.toStdString(), "could not scale the picture to 0 x 0");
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
