// Loading and fitting photos: sizes, damaged files, orientation, huge claims.
#include "Fixtures.h"
#include "effects/framework/PhotoLoader.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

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
        // No fit: within the screen's box (2048 x 1152 at least), the long
        // side along the long side, proportions kept.
        {{4000, 3000}, PhotoFit::none(), {1536, 1152}},
        {{3000, 5000}, PhotoFit::none(), {1152, 1920}},
        {{1600, 1200}, PhotoFit::none(), {1536, 1152}},
        {{1400, 1000}, PhotoFit::none(), {1400, 1000}},
        {{20000, 500}, PhotoFit::none(), {2048, 51}},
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

TEST(FittedSize, UnfittedPhotosFitTheLargestScreenEitherWayRound)
{
    struct Row {
        QSize screen, in, out;
    } rows[] = {
        // A 4K screen, landscape or portrait: the same box.
        {{3840, 2160}, {6000, 4000}, {3240, 2160}},
        {{2160, 3840}, {4000, 6000}, {2160, 3240}},
        {{3840, 2160}, {8000, 2000}, {3840, 960}},
        // A small screen: the box's floor.
        {{1280, 720}, {4000, 3000}, {1536, 1152}},
    };
    for (const Row &r : rows) {
        SetUnfittedBox(r.screen);
        EXPECT_EQ(FittedSize(r.in, PhotoFit::none()), r.out) << r.in.width() << "x" << r.in.height();
    }
    SetUnfittedBox({});
    EXPECT_EQ(UnfittedBox(), QSize(MinUnfittedLongSide, MinUnfittedShortSide));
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
        EXPECT_EQ(r.error,
                  QStringLiteral("could not scale the picture to %1 x %2").arg(size.width()).arg(size.height()));
    }
}

namespace {

// A JPEG stored w x h (left red, right blue), or the given one, with EXIF
// orientation `o`.
QString writeOriented(const QDir &dir, int w, int h, quint16 o, QByteArray jpeg = {})
{
    if (jpeg.isEmpty()) {
        QFile f(writeJpeg(dir, "plain.jpg", w, h));
        f.open(QIODevice::ReadOnly);
        jpeg = f.readAll();
    }
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    tiff += QByteArray("\x01\0", 2);                   // one entry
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
        {{3000, 2000}, PhotoFit::none(), {1728, 1152}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(r.file.width()).arg(r.file.height()).toStdString());
        const QString path = writeJpeg(dir, "shape.jpg", r.file.width(), r.file.height());
        const PhotoLoadResult loaded = LoadPhoto(path, r.fit);
        ASSERT_TRUE(loaded.ok()) << loaded.error.toStdString();
        EXPECT_EQ(loaded.image.size(), r.shown);
    }
}

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// A progressive JPEG of w x h as encoders write it (about ten scans).
QByteArray progressiveJpeg(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.setQuality(90);
    writer.write(image);
    return bytes;
}

// The file with its last scan repeated `extra` more times before the end.
QByteArray withRepeatedLastScan(const QByteArray &jpeg, int extra)
{
    const qsizetype sos = jpeg.lastIndexOf(QByteArray("\xFF\xDA", 2));
    const qsizetype eoi = jpeg.lastIndexOf(QByteArray("\xFF\xD9", 2));
    const QByteArray scan = jpeg.mid(sos, eoi - sos);
    QByteArray out = jpeg.left(eoi);
    for (int i = 0; i < extra; ++i)
        out += scan;
    return out + jpeg.mid(eoi);
}

// The file with its frame header claiming w x h.
QByteArray claimingSize(QByteArray jpeg, int w, int h)
{
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC2", 2));
    jpeg[sof + 5] = char(h >> 8);
    jpeg[sof + 6] = char(h & 0xFF);
    jpeg[sof + 7] = char(w >> 8);
    jpeg[sof + 8] = char(w & 0xFF);
    return jpeg;
}

} // namespace

TEST(LoadPhoto, EveryExifOrientationComesOutAsQtTurnsIt)
{
    // Four coloured quadrants, each orientation checked against Qt's own reader.
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    QImage quads(160, 80, QImage::Format_RGB32);
    const QRgb colours[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 160; ++x)
            quads.setPixel(x, y, colours[(y >= 40) * 2 + (x >= 80)]);
    quads.save(dir.filePath("plain.jpg"), "jpeg", 95);
    for (quint16 o = 1; o <= 8; ++o) {
        SCOPED_TRACE(o);
        const QString path = writeOriented(dir, 0, 0, o, readAll(dir.filePath("plain.jpg")));
        QImageReader qt(path);
        qt.setAutoTransform(true);
        const QImage expected = qt.read();
        const PhotoLoadResult r = LoadPhoto(path, PhotoFit::none());
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        ASSERT_EQ(r.image.size(), expected.size());
        for (QPoint at : {QPoint(1, 1), QPoint(3, 1), QPoint(1, 3), QPoint(3, 3)}) {
            const QPoint p(at.x() * expected.width() / 4, at.y() * expected.height() / 4);
            const QColor mine = r.image.pixelColor(p), theirs = expected.pixelColor(p);
            EXPECT_LT(std::abs(mine.red() - theirs.red()) + std::abs(mine.green() - theirs.green()) +
                          std::abs(mine.blue() - theirs.blue()),
                      60)
                << p.x() << "," << p.y();
        }
    }
}

TEST(LoadPhoto, CostlyProgressivePhotosAreRefusedCheapPhotosAreNot)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    const QByteArray progressive = progressiveJpeg(64, 48);
    ASSERT_TRUE(progressive.contains(QByteArray("\xFF\xC2", 2)));
    struct Row {
        const char *name;
        QByteArray bytes;
        const char *error; // nullptr: loads
    } rows[] = {
        {"progressive", progressive, nullptr},
        {"fifty scans more", withRepeatedLastScan(progressive, 50), nullptr},
        // Thousands of empty scans cost seconds each time; they stop at the limit.
        {"scans without end", withRepeatedLastScan(progressive, MaxProgressiveScans), "scans"},
        // 260 bytes that claim 11585 x 11585: every coefficient of the picture
        // would be kept until the last scan (about 400 MB).
        {"coefficient bomb", claimingSize(progressive, 11585, 11585), "MB"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const PhotoLoadResult r = LoadPhoto(writeBytes(dir, "p.jpg", row.bytes), PhotoFit::height(600));
        if (!row.error) {
            ASSERT_TRUE(r.ok()) << r.error.toStdString();
            continue;
        }
        EXPECT_FALSE(r.ok());
        EXPECT_FALSE(r.cancelled);
        EXPECT_TRUE(r.error.contains(QLatin1String(row.error))) << r.error.toStdString();
    }
}

TEST(LoadPhoto, ACancelledLoadStopsAtOnceAndSaysSo)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    for (const QString &path :
         {writeJpeg(dir, "base.jpg", 2000, 1500), writeBytes(dir, "prog.jpg", progressiveJpeg(2000, 1500))}) {
        for (int cancelAt : {1, 3, 8}) {
            int asked = 0, askedAfter = 0;
            LoadControl control;
            control.cancelled = [&] {
                if (asked >= cancelAt)
                    ++askedAfter;
                return ++asked >= cancelAt;
            };
            const PhotoLoadResult r = LoadPhoto(path, PhotoFit::height(600), control);
            EXPECT_FALSE(r.ok()) << cancelAt;
            EXPECT_TRUE(r.cancelled) << cancelAt;
            EXPECT_EQ(askedAfter, 0) << "nothing more is done once it is cancelled";
        }
    }
}

TEST(LoadPhoto, NonJpegPicturesNamedJpgStillLoadAndDamagedOnesMakeNoNoise)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    QImage png(300, 200, QImage::Format_RGB32);
    png.fill(Qt::green);
    png.save(dir.filePath("really-a.png.jpg"), "png");
    const PhotoLoadResult disguised = LoadPhoto(dir.filePath("really-a.png.jpg"), PhotoFit::height(100));
    ASSERT_TRUE(disguised.ok()) << disguised.error.toStdString();
    EXPECT_EQ(disguised.image.size(), QSize(150, 100));

    // Damaged photos of both kinds: a cut-off JPEG, one with noise in its data,
    // a cut-off PNG.
    const QByteArray jpeg = readAll(writeJpeg(dir, "whole.jpg", 400, 300));
    QByteArray noisy = jpeg;
    for (qsizetype i = noisy.size() / 2; i < noisy.size() / 2 + 200; ++i)
        noisy[i] = char(0xA5 ^ noisy[i]);
    const QStringList damaged = {writeBytes(dir, "cut.jpg", jpeg.left(jpeg.size() / 2)),
                                 writeBytes(dir, "noisy.jpg", noisy),
                                 writeBytes(dir, "cut-png.jpg", readAll(dir.filePath("really-a.png.jpg")).left(100))};
    static std::atomic<int> messages{0};
    messages = 0;
    QuietDecoderMessages();
    const QtMessageHandler before =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) { ++messages; });
    for (const QString &path : damaged)
        LoadPhoto(path, PhotoFit::height(100));
    qInstallMessageHandler(before);
    EXPECT_EQ(messages.load(), 0);
}

namespace {

// A device whose first read hangs until released, like a file on a hung mount.
class HangingDevice : public QIODevice {
public:
    QSemaphore entered, release;
    std::atomic<bool> released{false};
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override
    {
        entered.release();
        if (!released.load())
            release.acquire();
        return -1;
    }
    qint64 writeData(const char *, qint64) override { return -1; }
};

} // namespace

TEST(LoadPhoto, DecodesWhileAnotherThreadIsStuckInQtsImageReader)
{
    // Qt's reader guesses a file's format under a lock of its own; a read that
    // hangs there must not hold up the decoding of other photos.
    QTemporaryDir tmp;
    const QString good = writeJpeg(QDir(tmp.path()), "good.jpg", 1600, 1200);
    HangingDevice device;
    device.open(QIODevice::ReadOnly);
    std::thread stuck([&] {
        QImageReader reader(&device);
        (void)reader.size();
    });
    device.entered.acquire(); // the other thread is blocked inside the reader
    auto done = std::async(std::launch::async, [&] { return LoadPhoto(good, PhotoFit::height(600)); });
    // A guard against a hang, not a measure of speed.
    const bool finished = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    device.released = true;
    device.release.release();
    stuck.join();
    ASSERT_TRUE(finished) << "the decode waited for another thread's hung read";
    EXPECT_TRUE(done.get().ok());
}
