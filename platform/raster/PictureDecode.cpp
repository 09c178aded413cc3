#include "platform/raster/PictureDecode.h"

namespace orb {

QByteArray NormalizedExif(const QByteArray &payload)
{
    static const QByteArray prefix("Exif\0\0", 6);
    // The TIFF header: byte order, then 42 in that order.
    static const QByteArray intel("II*\0", 4), motorola("MM\0*", 4);
    // Writers put a few bytes before the TIFF header ("Exif\0\0", or a
    // JPEG-style APP1 prefix); a header further in is not where EXIF is.
    constexpr qsizetype nearStart = 16;
    qsizetype at = -1;
    for (qsizetype i = 0; i + 8 <= payload.size() && i <= nearStart; ++i) {
        if (payload.mid(i, 4) == intel || payload.mid(i, 4) == motorola) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return {};
    return prefix + payload.mid(at);
}

QString DecodeMemoryTooLarge(qint64 need, qint64 limit)
{
    return QStringLiteral("picture too large: decoding needs %1 MB, more than the %2 MB allowed")
        .arg(need >> 20)
        .arg(limit >> 20);
}

PictureDecodeResult PictureFailure(PictureDecodeResult::Status status, QString why, const PictureHeader &header)
{
    PictureDecodeResult r;
    r.status = status;
    r.error = std::move(why);
    r.header = header;
    return r;
}

PictureDecodeResult PictureCancelled(const PictureHeader &header)
{
    return PictureFailure(PictureDecodeResult::Cancelled, QStringLiteral("the decode was cancelled"), header);
}

} // namespace orb
