#include "platform/raster/Exif.h"

#include <QtEndian>

namespace orb {

namespace {

constexpr quint16 TagOrientation = 0x0112;
constexpr quint16 TagExifIfd = 0x8769;
constexpr quint16 TagDateTimeOriginal = 0x9003;
constexpr quint16 TagOffsetTimeOriginal = 0x9011;
constexpr quint16 TypeAscii = 2, TypeShort = 3, TypeLong = 4;
// An IFD of a well-formed file has a few dozen entries; a count far beyond
// what the block can hold is cut to what fits, never trusted.
constexpr qint64 EntrySize = 12;

// The TIFF structure inside the block: all reads go through here and are
// checked against its length.
class Tiff {
public:
    explicit Tiff(QByteArrayView tiff) : m_p(reinterpret_cast<const uchar *>(tiff.data())), m_n(tiff.size())
    {
        if (m_n < 8)
            return;
        m_little = m_p[0] == 'I' && m_p[1] == 'I';
        if (!m_little && !(m_p[0] == 'M' && m_p[1] == 'M'))
            return;
        m_valid = u16(2) == 42;
    }
    bool valid() const { return m_valid; }
    qint64 firstIfd() const { return u32(4); }

    // The entry with `tag` in the IFD at `ifd`, as the offset of its 12 bytes;
    // -1 when the IFD or the tag is not there.
    qint64 find(qint64 ifd, quint16 tag) const
    {
        if (ifd < 8 || ifd + 2 > m_n)
            return -1;
        const qint64 entries = std::min<qint64>(u16(ifd), (m_n - ifd - 2) / EntrySize);
        for (qint64 i = 0; i < entries; ++i) {
            const qint64 e = ifd + 2 + i * EntrySize;
            if (u16(e) == tag)
                return e;
        }
        return -1;
    }
    quint16 type(qint64 entry) const { return u16(entry + 2); }
    quint32 count(qint64 entry) const { return u32(entry + 4); }
    quint16 shortValue(qint64 entry) const { return u16(entry + 8); }
    quint32 longValue(qint64 entry) const { return u32(entry + 8); }

    // An ASCII entry's characters up to its first NUL; empty when it points
    // outside the block.
    QByteArrayView ascii(qint64 entry) const
    {
        if (type(entry) != TypeAscii)
            return {};
        const qint64 n = count(entry);
        const qint64 at = n <= 4 ? entry + 8 : qint64(u32(entry + 8));
        if (n <= 0 || at < 0 || at > m_n || n > m_n - at)
            return {};
        QByteArrayView text(reinterpret_cast<const char *>(m_p + at), n);
        const qsizetype nul = text.indexOf('\0');
        return nul >= 0 ? text.first(nul) : text;
    }

private:
    quint32 u16(qint64 at) const
    {
        if (at < 0 || at + 2 > m_n)
            return 0;
        return m_little ? qFromLittleEndian<quint16>(m_p + at) : qFromBigEndian<quint16>(m_p + at);
    }
    quint32 u32(qint64 at) const
    {
        if (at < 0 || at + 4 > m_n)
            return 0;
        return m_little ? qFromLittleEndian<quint32>(m_p + at) : qFromBigEndian<quint32>(m_p + at);
    }

    const uchar *m_p;
    qint64 m_n;
    bool m_little = false;
    bool m_valid = false;
};

// Digits at [from, from + count) of text as a number; -1 unless all are digits.
int digits(QByteArrayView text, qsizetype from, qsizetype count)
{
    int v = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

} // namespace

std::optional<QDateTime> ExifDateTime(QByteArrayView text, QByteArrayView offset, bool *offsetKnown)
{
    if (offsetKnown)
        *offsetKnown = false;
    // "YYYY:MM:DD HH:MM:SS"
    if (text.size() < 19 || text[4] != ':' || text[7] != ':' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const QDate date(digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2));
    const QTime time(digits(text, 11, 2), digits(text, 14, 2), digits(text, 17, 2));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int seconds = 0;
    // "+HH:MM" / "-HH:MM"; anything else (often "   :  ", unset) says nothing.
    if (offset.size() >= 6 && (offset[0] == '+' || offset[0] == '-') && offset[3] == ':') {
        const int h = digits(offset, 1, 2), m = digits(offset, 4, 2);
        if (h >= 0 && h <= 14 && m >= 0 && m < 60) {
            seconds = (offset[0] == '-' ? -1 : 1) * (h * 3600 + m * 60);
            if (offsetKnown)
                *offsetKnown = true;
        }
    }
    return QDateTime(date, time, Qt::OffsetFromUTC, seconds);
}

ExifFacts ReadExif(const QByteArray &block)
{
    ExifFacts facts;
    QByteArrayView tiffBytes(block);
    if (tiffBytes.startsWith(QByteArrayView("Exif\0\0", 6)))
        tiffBytes = tiffBytes.sliced(6);
    const Tiff tiff(tiffBytes);
    if (!tiff.valid())
        return facts;
    const qint64 ifd0 = tiff.firstIfd();

    if (const qint64 e = tiff.find(ifd0, TagOrientation); e >= 0) {
        if (tiff.type(e) == TypeShort && tiff.count(e) == 1) {
            const quint32 v = tiff.shortValue(e);
            facts.orientation = v >= 1 && v <= 8 ? int(v) : 1;
        }
    }
    if (const qint64 e = tiff.find(ifd0, TagExifIfd); e >= 0 && tiff.type(e) == TypeLong && tiff.count(e) == 1) {
        const qint64 exifIfd = tiff.longValue(e);
        if (exifIfd != ifd0) {
            const qint64 date = tiff.find(exifIfd, TagDateTimeOriginal);
            const qint64 offset = tiff.find(exifIfd, TagOffsetTimeOriginal);
            if (date >= 0)
                facts.taken = ExifDateTime(tiff.ascii(date), offset >= 0 ? tiff.ascii(offset) : QByteArrayView(),
                                           &facts.takenOffsetKnown);
        }
    }
    return facts;
}

} // namespace orb
