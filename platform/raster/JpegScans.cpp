/*
 * Walks a JPEG's segments from front to back and copies them into a new array, passing over the
 * scans the callback picks. Stored lengths carry the walk across headers and tables; a scan's
 * coded data has no length, so entropyEnd searches for the marker that ends it. Any layout it does
 * not expect yields an empty array, not a partial copy.
 */
#include "platform/raster/JpegScans.h"

#include <cstring>

namespace orb {

namespace {

constexpr uchar MarkerByte = 0xFF;
constexpr uchar StartOfImage = 0xD8, EndOfImage = 0xD9, StartOfScan = 0xDA;

bool isRestart(uchar m)
{
    return m >= 0xD0 && m <= 0xD7;
}

// Where the entropy-coded data that begins at `from` ends: at the first
// marker that is neither a stuffed zero nor a restart marker.
qsizetype entropyEnd(const uchar *data, qsizetype size, qsizetype from)
{
    qsizetype at = from;
    while (at < size) {
        const void *ff = std::memchr(data + at, MarkerByte, std::size_t(size - at));
        if (!ff)
            return -1;
        at = static_cast<const uchar *>(ff) - data;
        // An FF as the very last byte has no second byte to tell what it is, so the data counts as
        // cut short.
        if (at + 1 >= size)
            return -1;
        const uchar next = data[at + 1];
        if (next != 0x00 && !isRestart(next))
            return at;
        at += 2;
    }
    return -1;
}

} // namespace

QByteArray JpegWithoutScans(const QByteArray &jpeg, const std::function<bool(const JpegScanHeader &)> &drop)
{
    const auto *data = reinterpret_cast<const uchar *>(jpeg.constData());
    const qsizetype size = jpeg.size();
    if (size < 4 || data[0] != MarkerByte || data[1] != StartOfImage)
        return {};
    QByteArray out;
    out.reserve(size);
    out.append(jpeg.constData(), 2);
    qsizetype at = 2;
    while (true) {
        if (at >= size || data[at] != MarkerByte)
            return {};
        while (at < size && data[at] == MarkerByte) // fill bytes before a marker
            ++at;
        if (at >= size)
            return {};
        const uchar marker = data[at];
        // Points at the last FF before the code: of FF FF DA only FF DA is copied, and the extra
        // fill byte is left out.
        const qsizetype markerStart = at - 1;
        ++at;
        if (marker == EndOfImage) {
            out.append("\xFF\xD9", 2);
            return out;
        }
        if (marker == 0x00 || isRestart(marker) || marker == 0x01 || marker == StartOfImage)
            return {}; // not where a segment may begin
        if (at + 2 > size)
            return {};
        const qsizetype length = (qsizetype(data[at]) << 8) | data[at + 1];
        if (length < 2 || at + length > size)
            return {};
        const qsizetype segmentEnd = at + length;
        if (marker != StartOfScan) {
            out.append(jpeg.constData() + markerStart, segmentEnd - markerStart);
            at = segmentEnd;
            continue;
        }
        // FF DA, length, Ns, Ns x (component id, tables), Ss, Se, Ah/Al.
        const int count = length >= 3 ? data[at + 2] : 0;
        // The length counts its own two bytes, the component count, two bytes per component and
        // three closing bytes: three components make 12.
        if (count < 1 || count > 4 || length != 6 + 2 * count)
            return {};
        JpegScanHeader scan;
        for (int i = 0; i < count; ++i)
            scan.components.append(data[at + 3 + 2 * i]);
        scan.spectralStart = data[at + 3 + 2 * count];
        scan.spectralEnd = data[at + 4 + 2 * count];
        const qsizetype end = entropyEnd(data, size, segmentEnd);
        if (end < 0)
            return {};
        // Header and coded data go together. Tables between scans are segments of their own and
        // were copied above, so later scans still find them.
        if (!drop(scan))
            out.append(jpeg.constData() + markerStart, end - markerStart);
        at = end;
    }
}

} // namespace orb
