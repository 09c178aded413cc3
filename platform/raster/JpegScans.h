#pragma once
// A progressive JPEG without the scans a small decode never reads.
//
// Decoded at 1/8 of its size, each 8 x 8 block of a component becomes one
// pixel: its mean, the DC coefficient. The AC coefficients of that component
// are never used, yet a progressive file spreads them over scans of their own
// that the decoder would read in full (for photos, most of the file). Those
// scans can be dropped from the byte stream before it is decoded: the
// picture that comes out is the same, pixel for pixel, as long as the
// decoder does not guess the missing coefficients (block smoothing off).
#include <QByteArray>
#include <QList>

#include <functional>

namespace orb {

struct JpegScanHeader {
    QList<int> components; // component ids, in the order of the scan header
    int spectralStart = 0; // Ss: 0 for a DC scan
    int spectralEnd = 0;   // Se
};

// The bytes with every scan for which `drop` is true left out, markers and
// tables kept as they stand. Empty when the bytes are not laid out as a JPEG
// file from its start marker to its end marker (cut short, a length that runs
// past the end, no end marker): the caller then decodes them as they are.
QByteArray JpegWithoutScans(const QByteArray &jpeg, const std::function<bool(const JpegScanHeader &)> &drop);

} // namespace orb
