#pragma once
// What a photo's EXIF block says about how to show it: the turn that makes it
// upright and the moment it was taken. The block is untrusted bytes from a
// file: every offset and count is checked against its length, and anything
// malformed reads as "not said".
#include <QByteArray>
#include <QDateTime>

#include <optional>

namespace orb {

struct ExifFacts {
    int orientation = 1; // 1..8; 1 when absent or unreadable
    // DateTimeOriginal as the camera's clock read it. Its offset from UTC is
    // the photo's own (OffsetTimeOriginal) when it gives one; otherwise the
    // offset is 0 and takenOffsetKnown is false: the wall-clock time as written,
    // with no zone.
    std::optional<QDateTime> taken;
    bool takenOffsetKnown = false;
};

// Reads an EXIF block: "Exif\0\0" followed by a TIFF header (as in a JPEG's
// APP1 marker and most other containers), or the TIFF header alone.
ExifFacts ReadExif(const QByteArray &block);

// An EXIF date "YYYY:MM:DD HH:MM:SS" (19 characters, more may follow) with an
// optional offset "+HH:MM" / "-HH:MM"; none when either is malformed or the
// date is the blank "0000:00:00 00:00:00" that cameras write when unset.
std::optional<QDateTime> ExifDateTime(QByteArrayView text, QByteArrayView offset, bool *offsetKnown = nullptr);

} // namespace orb
