#include "effects/framework/PhotoLoader.h"

#include "platform/raster/AvifDecoder.h"
#include "platform/raster/Exif.h"
#include "platform/raster/HeifDecoder.h"
#include "platform/raster/JpegDecoder.h"
#include "platform/raster/PictureKind.h"
#include "platform/raster/WebpDecoder.h"

#include <QBuffer>
#include <QImageIOHandler>
#include <QImageReader>
#include <QLoggingCategory>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace orb {

namespace {

// Nearest whole number, halves to even (the default rounding mode of rint).
int roundHalfEven(double v)
{
    return int(std::rint(v));
}

// The unfitted box, long side and short side (see UnfittedBox()).
std::atomic<int> g_unfittedLong{MinUnfittedLongSide}, g_unfittedShort{MinUnfittedShortSide};

// Scales `size` down so that its longer side is at most `limit`, keeping its
// proportions; no side drops below 1.
QSize boundLongSide(QSize size, int limit)
{
    const qint64 w = size.width(), h = size.height();
    const qint64 longer = std::max(w, h);
    if (longer <= limit)
        return size;
    const double k = double(limit) / double(longer);
    return {std::max(1, std::min(limit, roundHalfEven(double(w) * k))),
            std::max(1, std::min(limit, roundHalfEven(double(h) * k)))};
}

} // namespace

QSize UnfittedBox()
{
    return {g_unfittedLong.load(), g_unfittedShort.load()};
}

void SetUnfittedBox(QSize screen)
{
    g_unfittedLong.store(std::max(MinUnfittedLongSide, std::max(screen.width(), screen.height())));
    g_unfittedShort.store(std::max(MinUnfittedShortSide, std::min(screen.width(), screen.height())));
}

QSize FittedSize(QSize picture, PhotoFit fit)
{
    const qint64 w = picture.width(), h = picture.height();
    if (w <= 0 || h <= 0)
        return picture;
    // Whole-number products, a floating-point quotient: a side that would round
    // to 0 (a 1 x 2000 strip across a fixed height) stays 1 pixel.
    auto other = [](qint64 length, qint64 side, qint64 fixedSide) {
        const double v = double(length * side) / double(fixedSide);
        return v >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                            : std::max(1, roundHalfEven(v));
    };
    QSize fitted = picture;
    switch (fit.kind) {
    case PhotoFit::Height:
        if (h != fit.length)
            fitted = QSize(other(fit.length, w, h), fit.length);
        break;
    case PhotoFit::Width:
        if (w != fit.length)
            fitted = QSize(fit.length, other(fit.length, h, w));
        break;
    case PhotoFit::None: {
        // The long side within the box's long side, the short side within its
        // short side: a photo turned either way fits the screen.
        const QSize box = UnfittedBox();
        const bool wide = w >= h;
        const double k = std::min(
            {1.0, double(box.width()) / double(std::max(w, h)), double(box.height()) / double(std::min(w, h))});
        if (k < 1.0) {
            const int longer = std::max(1, roundHalfEven(double(std::max(w, h)) * k));
            const int shorter = std::max(1, roundHalfEven(double(std::min(w, h)) * k));
            fitted = wide ? QSize(longer, shorter) : QSize(shorter, longer);
        }
        break;
    }
    }
    return boundLongSide(fitted, MaxPictureSide);
}

namespace {

struct Decoded {
    QImage image; // fitted and upright
    QString error;
    bool cancelled = false;
    std::optional<QDateTime> taken = std::nullopt;
};

// Where the picture's stored size is turned by its orientation, the sizes that
// the fit asks for, stored and upright.
struct Sizes {
    QSize raw, upright, target, targetRaw;
    Sizes(QSize stored, bool swap, PhotoFit fit)
        : raw(stored), upright(swap ? stored.transposed() : stored), target(FittedSize(upright, fit)),
          targetRaw(swap ? target.transposed() : target)
    {
    }
    // The largest DCT reduction whose picture still covers the target.
    int reduction() const
    {
        if (target == upright)
            return 1;
        for (int d : {8, 4, 2}) {
            const QSize reduced(raw.width() / d, raw.height() / d);
            if (!reduced.isEmpty() && reduced.width() >= targetRaw.width() && reduced.height() >= targetRaw.height())
                return d;
        }
        return 1;
    }
};

QString tooLarge(QSize s)
{
    return QStringLiteral("picture too large: %1 x %2").arg(s.width()).arg(s.height());
}

// The picture resized smoothly to size (kept when it has it already).
Decoded resized(QImage image, QSize size)
{
    if (image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (image.isNull())
        return {{}, QStringLiteral("could not scale the picture to %1 x %2").arg(size.width()).arg(size.height())};
    return {image, {}};
}

// EXIF orientation 1..8 as the turn that makes the stored picture upright.
QImage upright(const QImage &stored, int orientation)
{
    switch (orientation) {
    case 2: return stored.mirrored(true, false);
    case 3: return stored.mirrored(true, true);
    case 4: return stored.mirrored(false, true);
    case 5: return stored.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6: return stored.transformed(QTransform().rotate(90));
    case 7: return stored.transformed(QTransform().rotate(90)).mirrored(false, true);
    case 8: return stored.transformed(QTransform().rotate(270));
    default: return stored;
    }
}

Decoded decodeJpeg(const QByteArray &bytes, PhotoFit fit, const LoadControl &control)
{
    std::optional<Sizes> sizes;
    bool refused = false;
    JpegLimits limits;
    limits.maxMemoryBytes = control.maxDecodeBytes;
    limits.maxScans = MaxProgressiveScans;
    limits.cancelled = control.cancelled;
    JpegDecodeResult r = DecodeJpeg(
        bytes,
        [&](const JpegHeader &h) {
            if (qint64(h.size.width()) * h.size.height() > MaxPhotoPixels) {
                refused = true;
                return 0;
            }
            sizes.emplace(h.size, h.orientation >= 5, fit);
            return sizes->reduction();
        },
        limits);
    if (!r.ok()) {
        if (refused)
            return {{}, tooLarge(r.header.size)};
        return {{}, r.error, r.status == JpegDecodeResult::Cancelled};
    }
    Decoded d = resized(std::move(r.image), sizes->targetRaw);
    if (!d.image.isNull())
        d.image = upright(d.image, r.header.orientation);
    d.taken = r.header.taken;
    return d;
}

using PictureDecoder = PictureDecodeResult (*)(const QByteArray &, const ChoosePictureSize &, const PictureLimits &);

// HEIF, WebP, AVIF: decoded at the fitted size where the library can scale
// (WebP), else whole, then fitted and turned upright as a JPEG is; the date
// taken read from the file's EXIF block.
Decoded decodePicture(PictureDecoder decode, const QByteArray &bytes, PhotoFit fit, const LoadControl &control)
{
    std::optional<Sizes> sizes;
    bool refused = false;
    PictureLimits limits;
    limits.maxMemoryBytes = control.maxDecodeBytes;
    limits.cancelled = control.cancelled;
    PictureDecodeResult r = decode(
        bytes,
        [&](const PictureHeader &h) {
            if (qint64(h.size.width()) * h.size.height() > MaxPhotoPixels) {
                refused = true;
                return QSize();
            }
            sizes.emplace(h.size, h.orientation >= 5, fit);
            return sizes->targetRaw;
        },
        limits);
    if (!r.ok()) {
        if (refused)
            return {{}, tooLarge(r.header.size)};
        return {{}, r.error, r.status == PictureDecodeResult::Cancelled};
    }
    Decoded d = resized(std::move(r.image), sizes->targetRaw);
    if (!d.image.isNull())
        d.image = upright(d.image, r.header.orientation);
    if (!r.exif.isEmpty())
        d.taken = ReadExif(r.exif).taken;
    return d;
}

// Anything else Qt reads (PNG among them), from memory: no file is touched under the reader's
// locks.
Decoded decodeOther(QByteArray bytes, PhotoFit fit)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(512);
    const QSize raw = reader.size();
    if (!raw.isValid())
        return {{}, reader.errorString()};
    if (qint64(raw.width()) * raw.height() > MaxPhotoPixels)
        return {{}, tooLarge(raw)};
    const Sizes sizes(raw, reader.transformation().testFlag(QImageIOHandler::TransformationRotate90), fit);
    if (reader.supportsOption(QImageIOHandler::ScaledSize) && sizes.reduction() > 1)
        reader.setScaledSize(QSize(sizes.raw.width() / sizes.reduction(), sizes.raw.height() / sizes.reduction()));
    QImage image = reader.read();
    if (image.isNull())
        return {{}, reader.errorString()};
    return resized(std::move(image), sizes.target);
}

// The decoder for the file's content, whatever its name says.
Decoded decodeAny(const QByteArray &bytes, PhotoFit fit, const LoadControl &control)
{
    switch (SniffPicture(bytes)) {
    case PictureKind::Jpeg: return decodeJpeg(bytes, fit, control);
    case PictureKind::Heif: return decodePicture(DecodeHeif, bytes, fit, control);
    case PictureKind::Webp: return decodePicture(DecodeWebp, bytes, fit, control);
    case PictureKind::Avif: return decodePicture(DecodeAvif, bytes, fit, control);
    case PictureKind::Png:
    case PictureKind::Unknown: break;
    }
    return decodeOther(bytes, fit);
}

} // namespace

qint64 PhotoLoadResult::bytes() const
{
    qint64 total = image.sizeInBytes();
    if (!canvas.isNull() && canvas.cacheKey() != image.cacheKey())
        total += canvas.sizeInBytes();
    if (levels)
        total += qint64(levels->bytes());
    return total;
}

PhotoGlance GlanceAtPhoto(const QString &path, const LoadControl &control, std::optional<FileStamp> *stamp)
{
    if (control.cancelled && control.cancelled())
        return PhotoGlance::Cancelled;
    FileReadControl read;
    read.cancelled = control.cancelled;
    read.blocking = control.blocking;
    // Enough for any signature Qt's readers look at.
    FileBytes head = ReadFileHead(path, 4096, read);
    if (stamp)
        *stamp = head.stamp;
    if (!head.ok())
        return head.cancelled ? PhotoGlance::Cancelled : PhotoGlance::Unreadable;
    if (head.bytes.isEmpty())
        return PhotoGlance::NotAPhoto;
    if (SniffPicture(head.bytes) != PictureKind::Unknown)
        return PhotoGlance::Plausible;
    QBuffer buffer(&head.bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).canRead() ? PhotoGlance::Plausible : PhotoGlance::NotAPhoto;
}

PhotoLoadResult LoadPhoto(const QString &path, PhotoFit fit, const LoadControl &control)
{
    PhotoLoadResult result;
    if (path.isEmpty()) {
        result.error = QStringLiteral("no photo at this place in the list");
        return result;
    }
    FileReadControl read;
    read.maxBytes = MaxPhotoFileBytes;
    read.cancelled = control.cancelled;
    read.blocking = control.blocking;
    // Each worker keeps its read buffer for the next photo, unless it grew
    // beyond what ordinary photos need.
    thread_local QByteArray buffer;
    read.reuse = &buffer;
    FileBytes file = ReadFileBytes(path, read);
    struct GiveBack {
        FileBytes &file;
        ~GiveBack()
        {
            if (file.bytes.capacity() <= 64 * 1024 * 1024)
                buffer = std::move(file.bytes);
        }
    } giveBack{file};
    result.stamp = file.stamp;
    if (!file.ok()) {
        result.error = file.error;
        result.cancelled = file.cancelled;
        return result;
    }
    Decoded d = decodeAny(file.bytes, fit, control);
    if (d.image.isNull()) {
        result.error = d.error;
        result.cancelled = d.cancelled;
        return result;
    }
    result.image = std::move(d.image);
    result.taken = d.taken;
    if (file.stamp)
        result.modified = file.stamp->modified();
    return result;
}

void QuietDecoderMessages()
{
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio*=false"));
}

} // namespace orb
