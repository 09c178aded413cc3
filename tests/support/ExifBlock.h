#pragma once
// EXIF blocks written by the tests: a TIFF structure in either byte order with
// IFD0 (the orientation, a pointer to the EXIF IFD) and the EXIF IFD (the date
// taken and its offset), and a JPEG with such a block in its APP1 marker.
#include <QByteArray>
#include <QtEndian>

#include <optional>

namespace orb::test {

struct ExifFields {
    bool little = true;
    std::optional<quint16> orientation;
    QByteArray taken;  // DateTimeOriginal, written with its NUL
    QByteArray offset; // OffsetTimeOriginal, written with its NUL
};

// "Exif\0\0" and the TIFF structure.
inline QByteArray exifBlock(const ExifFields &f)
{
    auto u16 = [&](quint16 v) {
        QByteArray b(2, '\0');
        f.little ? qToLittleEndian(v, b.data()) : qToBigEndian(v, b.data());
        return b;
    };
    auto u32 = [&](quint32 v) {
        QByteArray b(4, '\0');
        f.little ? qToLittleEndian(v, b.data()) : qToBigEndian(v, b.data());
        return b;
    };
    const int ifd0Entries = 1 + (f.orientation ? 1 : 0);
    const quint32 ifd0 = 8, exifIfd = ifd0 + 2 + 12 * ifd0Entries + 4;
    const int exifEntries = (f.taken.isEmpty() ? 0 : 1) + (f.offset.isEmpty() ? 0 : 1);
    quint32 data = exifIfd + 2 + 12 * exifEntries + 4; // where values of more than 4 bytes go

    QByteArray tiff = QByteArray(f.little ? "II" : "MM") + u16(42) + u32(ifd0);
    tiff += u16(quint16(ifd0Entries));
    if (f.orientation)
        tiff += u16(0x0112) + u16(3) + u32(1) + u16(*f.orientation) + u16(0);
    tiff += u16(0x8769) + u16(4) + u32(1) + u32(exifIfd);
    tiff += u32(0);
    QByteArray values;
    auto ascii = [&](quint16 tag, const QByteArray &text) {
        const QByteArray withNul = text + '\0';
        QByteArray entry = u16(tag) + u16(2) + u32(quint32(withNul.size()));
        if (withNul.size() <= 4) {
            entry += withNul.leftJustified(4, '\0');
        } else {
            entry += u32(data + quint32(values.size()));
            values += withNul;
        }
        return entry;
    };
    tiff += u16(quint16(exifEntries));
    if (!f.taken.isEmpty())
        tiff += ascii(0x9003, f.taken);
    if (!f.offset.isEmpty())
        tiff += ascii(0x9011, f.offset);
    tiff += u32(0);
    return QByteArray("Exif\0\0", 6) + tiff + values;
}

// A JPEG with the block in an APP1 marker right after its SOI.
inline QByteArray withApp1(QByteArray jpeg, const QByteArray &block)
{
    const int len = int(block.size()) + 2;
    QByteArray seg("\xFF\xE1", 2);
    seg += char(len >> 8);
    seg += char(len & 0xFF);
    seg += block;
    jpeg.insert(2, seg);
    return jpeg;
}

} // namespace orb::test
