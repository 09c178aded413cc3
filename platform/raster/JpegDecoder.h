#pragma once
// Decoding JPEG pictures from bytes in memory with libjpeg(-turbo), bounded and
// stoppable.
//
// The decode runs on the caller's thread and takes no process-wide lock, so a
// decode never waits for another thread's file reads. Each decode can be
// bounded: the decoder's own buffers (a progressive picture keeps every DCT
// coefficient of the whole picture until its last scan) may not exceed a
// memory limit, a progressive picture may not have more scans than a limit,
// and a cancel test asked between rows and scans abandons the decode at once.
// The picture is decoded at 1/1, 1/2, 1/4 or 1/8 of its size (DCT scaling),
// chosen by the caller from the header.
#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QLoggingCategory>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace orb {

// Why photos are skipped and what the decoder warned of: off unless asked for
// (QT_LOGGING_RULES="orbelin.decode.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcDecode)

struct JpegHeader {
    QSize size;               // as stored, before any EXIF turn
    int components = 0;       // 1 grey, 3 colour, 4 CMYK / YCCK
    bool progressive = false; // multi-scan: the whole picture's coefficients are kept
    int orientation = 1;      // EXIF orientation 1..8 (1 when absent or unreadable)
    // EXIF DateTimeOriginal (see ExifFacts::taken); none when absent or unreadable
    std::optional<QDateTime> taken;
    // What a progressive picture's whole-picture coefficient buffer takes
    // (0 for a single-scan picture, decoded row by row).
    qint64 coefficientBytes = 0;
};

struct JpegLimits {
    // Bytes the decoder may use for its own buffers and the decoded picture
    // together; 0: no limit.
    qint64 maxMemoryBytes = 0;
    // Most scans a progressive picture may have; 0: no limit.
    int maxScans = 0;
    // Asked between rows and between scans: true abandons the decode.
    std::function<bool()> cancelled;
};

struct JpegDecodeResult {
    enum Status { Ok, Failed, TooCostly, Cancelled };
    Status status = Failed;
    QImage image;      // RGB32, as stored (no EXIF turn applied); null unless Ok
    QString error;     // why not, unless Ok
    JpegHeader header; // filled once the header was read
    bool ok() const { return status == Ok; }
};

// Whether the bytes begin like a JPEG file (SOI marker).
bool LooksLikeJpeg(const QByteArray &bytes);

// Decodes bytes. chooseScale receives the header and returns the denominator
// (1, 2, 4 or 8; anything else counts as 1) or 0 to refuse the picture (the
// result is then TooCostly with the header filled in).
JpegDecodeResult DecodeJpeg(const QByteArray &bytes, const std::function<int(const JpegHeader &)> &chooseScale,
                            const JpegLimits &limits = {});

// The EXIF orientation (1..8) in the data of an APP1 marker ("Exif\0\0" and a
// TIFF header); 1 when there is none or the data is malformed.
int ExifOrientation(const QByteArray &app1);

} // namespace orb
