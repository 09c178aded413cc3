#pragma once
// Loading one photo file and fitting it to a window's working size.
//
// The file's bytes are read first (with a size cap, watchable and stoppable,
// FileBytes.h), then decoded from memory: a JPEG by libjpeg at the smallest DCT
// scale (1/8, 1/4, 1/2 or full) whose picture still covers the fitted size,
// within a memory and a scan limit and stoppable between rows (JpegDecoder.h);
// HEIF, WebP and AVIF by their libraries (HeifDecoder.h, WebpDecoder.h,
// AvifDecoder.h), within the same bounds; anything else that Qt can read (PNG)
// by Qt's reader. The format is told by the file's first bytes, never by its
// name. The
// picture is then resized smoothly to the exact fitted size. EXIF orientation
// is applied, so a phone's portrait photo stands upright. Failures are values,
// never exceptions.
#include "effects/framework/PhotoPresentation.h"
#include "platform/raster/FileBytes.h"
#include "platform/raster/MipChain.h"

#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace orb {

// No decoded or composed picture is larger than this on a side.
constexpr int MaxPictureSide = 8192;

// The box a photo shown at its own size (no fit) is decoded within: its long
// side no longer than the screen's long side, its short side no longer than
// the screen's short side (a 4:3 photo on a 1920 x 1080 screen: 1440 x 1080,
// as large as it can be shown whole), and never below 2048 x 1152. Returned
// as (long side, short side). Set once at start-up from the largest screen.
constexpr int MinUnfittedLongSide = 2048;
constexpr int MinUnfittedShortSide = 1152;
QSize UnfittedBox();
void SetUnfittedBox(QSize screen);

// The fitted size of a w x h picture: the fixed side gets the length, the other
// side length * side / fixed side, rounded to the nearest whole number with
// halves to even (and at least 1). A picture that already has the length keeps
// its size. With no fit, a picture that does not fit UnfittedBox() is
// scaled down until it does. Last, a result wider or higher than MaxPictureSide is
// scaled down to fit, keeping its proportions.
QSize FittedSize(QSize picture, PhotoFit fit);

// A photo as a window will show it (PhotoPresentation.h), or why there is none.
struct PhotoLoadResult {
    QImage image;  // null on failure: the fitted photo, or the card made of it
    QString error; // why it failed
    // The file's last modification, read from the file that was decoded; none
    // when the file system could not tell it.
    std::optional<QDateTime> modified = std::nullopt;
    // When the photo says it was taken (EXIF DateTimeOriginal, as its camera's
    // clock read, with the photo's own offset from UTC when it gives one);
    // none when the photo does not say.
    std::optional<QDateTime> taken = std::nullopt;
    // The version of the file that was tried (also on failure, when known).
    std::optional<FileStamp> stamp = std::nullopt;
    // Stopped because it was not wanted any more: says nothing of the file.
    bool cancelled = false;
    // What `image` shows: the fitted photo alone (a bare load), or the card
    // composed of it.
    PhotoPresentation shows = {};
    // A card's canvas: the card before the square finish (the same picture as
    // `image` otherwise); null for a bare photo.
    QImage canvas = {};
    // The mip levels of `image`, made where it was made; null when none were.
    std::shared_ptr<MipLevels> levels = nullptr;
    bool ok() const { return !image.isNull(); }
    // The memory it holds: the picture, the canvas when it is another, the levels.
    qint64 bytes() const;
};

// Pictures claiming more pixels than this are refused before decoding.
constexpr qint64 MaxPhotoPixels = 256LL * 1024 * 1024 / 4 * 2; // 128 MP
// Files larger than this are not read (a 128 MP JPEG of the best quality is
// about 60 MB).
constexpr qint64 MaxPhotoFileBytes = 256LL * 1024 * 1024;
// Progressive JPEGs with more scans than this are refused: encoders write ten
// (libjpeg's standard progression) to a few dozen; each further scan passes
// over the whole picture again, so thousands of empty ones cost tens of
// seconds while the show waits.
constexpr int MaxProgressiveScans = 100;
// What one decode may use by default (decoder buffers and picture).
constexpr qint64 DefaultDecodeBytes = 192LL * 1024 * 1024;

struct LoadControl {
    // Asked while reading and decoding: true stops the load (a cancelled result).
    std::function<bool()> cancelled;
    // Told when a file-system call that may block begins (true) and ends.
    std::function<void(bool)> blocking;
    // Most bytes the decoder's buffers and the decoded picture may take.
    qint64 maxDecodeBytes = DefaultDecodeBytes;
};

// Decodes `path` and fits it. The file is opened by the path's exact bytes
// (NativePath.h), and only a regular file is read; its modification time is
// read from the same open file. Safe to call from any thread.
PhotoLoadResult LoadPhoto(const QString &path, PhotoFit fit, const LoadControl &control = {});

// What a glance at a file's first bytes tells, without decoding it.
enum class PhotoGlance {
    Plausible,  // might load: only a decode can tell
    NotAPhoto,  // cannot load: empty, or no picture format LoadPhoto reads
    Unreadable, // could not be opened or read (gone, not a regular file)
    Cancelled,
};
// Reads at most the first few kilobytes of `path` (with the control's cancel
// and blocking hooks) and says whether LoadPhoto could possibly load it. A
// file judged NotAPhoto or Unreadable would fail LoadPhoto too.
PhotoGlance GlanceAtPhoto(const QString &path, const LoadControl &control = {},
                          std::optional<FileStamp> *stamp = nullptr);

// Turns off Qt's image-reader warnings (a damaged photo is skipped silently);
// QT_LOGGING_RULES can still turn them on, as can "orbelin.decode.debug=true"
// for the JPEG decoder's own messages.
void QuietDecoderMessages();

} // namespace orb
