#include "platform/raster/PictureKind.h"

#include <QtEndian>

#include <algorithm>

namespace orb {

namespace {

bool isAvifBrand(const QByteArray &b)
{
    return b == "avif" || b == "avis";
}

bool isHeifBrand(const QByteArray &b)
{
    return b == "heic" || b == "heix" || b == "heim" || b == "heis" || b == "hevc" || b == "hevx" || b == "mif1" ||
           b == "msf1";
}

// The ftyp box: its size, "ftyp", the major brand, a minor version, then the
// compatible brands up to the box's end. The major brand decides when it is
// a known one; a general one (mif1, msf1) leaves it to the compatible brands,
// AVIF's before HEIF's.
PictureKind kindOfFtyp(const QByteArray &bytes)
{
    if (bytes.size() < 12 || bytes.mid(4, 4) != "ftyp")
        return PictureKind::Unknown;
    const QByteArray major = bytes.mid(8, 4);
    if (isAvifBrand(major))
        return PictureKind::Avif;
    const quint32 boxSize = qFromBigEndian<quint32>(bytes.constData());
    const qsizetype end = std::min<qsizetype>(bytes.size(), boxSize);
    bool heif = isHeifBrand(major);
    if (heif && major != "mif1" && major != "msf1")
        return PictureKind::Heif;
    for (qsizetype at = 16; at + 4 <= end; at += 4) {
        const QByteArray brand = bytes.mid(at, 4);
        if (isAvifBrand(brand))
            return PictureKind::Avif;
        heif = heif || isHeifBrand(brand);
    }
    return heif ? PictureKind::Heif : PictureKind::Unknown;
}

} // namespace

PictureKind SniffPicture(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    if (bytes.size() >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF)
        return PictureKind::Jpeg;
    if (bytes.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)))
        return PictureKind::Png;
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return PictureKind::Webp;
    return kindOfFtyp(bytes);
}

} // namespace orb
