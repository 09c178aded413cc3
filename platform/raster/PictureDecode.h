#pragma once
// What the decoders of the other photo formats (HEIF, WebP, AVIF) share: the
// header they read before decoding, the bounds a decode keeps to and the
// result, shaped as the JPEG decoder's (JpegDecoder.h).
//
// Each decoder reads the picture's size first and asks the caller for the size
// to decode at (or whether to decode at all) before it allocates anything the
// size of the picture; it refuses a decode whose buffers would exceed the
// memory bound, and asks the cancel test wherever the library lets it stop.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

namespace orb {

struct PictureHeader {
    QSize size;          // as stored, before `orientation` is applied
    int orientation = 1; // the EXIF-style turn (1..8) still to apply; 1: upright already
    bool alpha = false;  // has transparency: the picture comes premultiplied
    bool animated = false;
};

struct PictureLimits {
    // Bytes the decoder's buffers and the decoded picture may take together
    // (as far as the decoder can tell them in advance); 0: no limit.
    qint64 maxMemoryBytes = 0;
    // Asked before and after each step the library lets a decode stop at.
    std::function<bool()> cancelled;
};

struct PictureDecodeResult {
    enum Status { Ok, Failed, TooCostly, Cancelled };
    Status status = Failed;
    // RGB32, or ARGB32_Premultiplied when the picture has transparency; as
    // stored (header.orientation not applied); null unless Ok.
    QImage image;
    QString error;        // why not, unless Ok
    PictureHeader header; // filled once the header was read
    // The file's EXIF block as "Exif\0\0" and the TIFF header onwards (the
    // data of a JPEG's APP1 marker); empty when it has none.
    QByteArray exif;
    bool ok() const { return status == Ok; }
};

// Receives the header; returns the size to decode at (a decoder that cannot
// scale while decoding decodes at the stored size instead), or an empty size
// to refuse the picture (the result is then TooCostly with the header filled).
using ChoosePictureSize = std::function<QSize(const PictureHeader &)>;

// An EXIF payload as the formats store it (with or without "Exif\0\0", with or
// without leading bytes before the TIFF header) as "Exif\0\0" and the TIFF
// header onwards; empty when no TIFF header is found near the start.
QByteArray NormalizedExif(const QByteArray &payload);

// A result that says why there is no picture.
PictureDecodeResult PictureFailure(PictureDecodeResult::Status status, QString why, const PictureHeader &header = {});
// The result of a decode that the cancel test stopped.
PictureDecodeResult PictureCancelled(const PictureHeader &header = {});
// Whether the cancel test asks the decode to stop.
inline bool Stopped(const PictureLimits &limits)
{
    return limits.cancelled && limits.cancelled();
}

// The message of a decode refused for its memory.
QString DecodeMemoryTooLarge(qint64 need, qint64 limit);

} // namespace orb
