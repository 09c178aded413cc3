#include "effects/framework/PhotoLoader.h"

#include "platform/raster/NativePath.h"

#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace orb {

namespace {

// Nearest whole number, halves to even (the default rounding mode of rint).
int roundHalfEven(double v) { return int(std::rint(v)); }

// Whether the orientation turns the picture a quarter turn (sides swap).
bool swapsSides(QImageIOHandler::Transformations t)
{
    return t.testFlag(QImageIOHandler::TransformationRotate90);
}

// The last modification of the open file, to the millisecond.
std::optional<QDateTime> ModificationTime(QFile &file)
{
#ifdef Q_OS_UNIX
    struct stat st{};
    if (::fstat(file.handle(), &st) != 0)
        return std::nullopt;
    const qint64 ms = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
#else
    const QDateTime t = file.fileTime(QFileDevice::FileModificationTime);
#endif
    if (!t.isValid())
        return std::nullopt;
    return t;
}

} // namespace

namespace {

std::atomic<int> g_unfittedLongSide{2048};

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

int UnfittedLongSide() { return g_unfittedLongSide.load(); }

void SetUnfittedLongSide(int pixels) { g_unfittedLongSide.store(std::max(2048, pixels)); }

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
    case PhotoFit::None:
        fitted = boundLongSide(picture, UnfittedLongSide());
        break;
    }
    return boundLongSide(fitted, MaxPictureSide);
}

PhotoLoadResult LoadPhoto(const QString &path, PhotoFit fit)
{
    if (path.isEmpty())
        return {{}, QStringLiteral("no photo at this place in the list")};
    // By the path's exact bytes, and only a regular file (a FIFO would block).
    QFile file;
    QString openError;
    if (!OpenForReading(file, path, &openError))
        return {{}, openError};
    const std::optional<QDateTime> modified = ModificationTime(file);
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(512);
    QSize raw = reader.size();
    if (!raw.isValid())
        return {{}, reader.errorString()};
    if (qint64(raw.width()) * raw.height() > MaxPhotoPixels)
        return {{}, QStringLiteral("picture too large: %1 x %2").arg(raw.width()).arg(raw.height())};

    const bool swap = swapsSides(reader.transformation());
    const QSize upright = swap ? raw.transposed() : raw;
    const QSize target = FittedSize(upright, fit);
    const QSize targetRaw = swap ? target.transposed() : target;

    // Largest DCT reduction whose picture still covers the target.
    if (target != upright && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        for (int d : {8, 4, 2}) {
            const QSize reduced(raw.width() / d, raw.height() / d);
            if (!reduced.isEmpty() && reduced.width() >= targetRaw.width() && reduced.height() >= targetRaw.height()) {
                reader.setScaledSize(reduced);
                break;
            }
        }
    }
    QImage image = reader.read();
    if (image.isNull())
        return {{}, reader.errorString()};
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (image.isNull())
        return {{}, QStringLiteral("could not scale the picture to %1 x %2").arg(target.width()).arg(target.height())};
    return {image, {}, modified};
}

} // namespace orb
