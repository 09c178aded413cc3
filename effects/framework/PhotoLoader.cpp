#include "effects/framework/PhotoLoader.h"

#include <QImageIOHandler>
#include <QImageReader>

#include <cmath>

namespace orb {

namespace {

// Nearest whole number, halves to even (the default rounding mode of rint).
int roundHalfEven(double v) { return int(std::rint(v)); }

// Whether the orientation turns the picture a quarter turn (sides swap).
bool swapsSides(QImageIOHandler::Transformations t)
{
    return t.testFlag(QImageIOHandler::TransformationRotate90);
}

} // namespace

QSize FittedSize(QSize picture, PhotoFit fit)
{
    const qint64 w = picture.width(), h = picture.height();
    if (w <= 0 || h <= 0)
        return picture;
    switch (fit.kind) {
    case PhotoFit::Height:
        if (h == fit.length)
            return picture;
        return {roundHalfEven(double(fit.length * w) / double(h)), fit.length};
    case PhotoFit::Width:
        if (w == fit.length)
            return picture;
        return {fit.length, roundHalfEven(double(fit.length * h) / double(w))};
    case PhotoFit::None:
        break;
    }
    return picture;
}

PhotoLoadResult LoadPhoto(const QString &path, PhotoFit fit)
{
    if (path.isEmpty())
        return {{}, QStringLiteral("no photo at this place in the list")};
    QImageReader reader(path);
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
    if (fit.kind != PhotoFit::None && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        for (int d : {8, 4, 2}) {
            const QSize reduced(raw.width() / d, raw.height() / d);
            if (reduced.width() >= targetRaw.width() && reduced.height() >= targetRaw.height()) {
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
    return {image, {}};
}

} // namespace orb
