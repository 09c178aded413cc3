#pragma once
// Loading one photo file and fitting it to a window's working size.
//
// The decoder works at the smallest DCT scale (1/8, 1/4, 1/2 or full) whose
// picture still covers the fitted size, then the picture is resized smoothly to
// the exact fitted size. EXIF orientation is applied, so a phone's portrait
// photo stands upright. Failures are values, never exceptions.
#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace orb {

struct PhotoFit {
    enum Kind { None, Height, Width };
    Kind kind = None;
    int length = 0;

    static PhotoFit none() { return {}; }
    static PhotoFit height(int h) { return {Height, h}; }
    static PhotoFit width(int w) { return {Width, w}; }
    friend bool operator==(const PhotoFit &, const PhotoFit &) = default;
};

// No decoded or composed picture is larger than this on a side.
constexpr int MaxPictureSide = 8192;

// The longest side a photo shown at its own size (no fit) is decoded at: what
// the screen can show, and at least 2048 pixels. Set once at start-up.
int UnfittedLongSide();
void SetUnfittedLongSide(int pixels);

// The fitted size of a w x h picture: the fixed side gets the length, the other
// side length * side / fixed side, rounded to the nearest whole number with
// halves to even (and at least 1). A picture that already has the length keeps
// its size. With no fit, a picture whose long side exceeds UnfittedLongSide()
// is scaled down to it. Last, a result wider or higher than MaxPictureSide is
// scaled down to fit, keeping its proportions.
QSize FittedSize(QSize picture, PhotoFit fit);

struct PhotoLoadResult {
    QImage image;   // null on failure
    QString error;  // why it failed
    // The file's last modification, read from the file that was decoded; none
    // when the file system could not tell it.
    std::optional<QDateTime> modified = std::nullopt;
    bool ok() const { return !image.isNull(); }
};

// Pictures claiming more pixels than this are refused before decoding.
constexpr qint64 MaxPhotoPixels = 256LL * 1024 * 1024 / 4 * 2; // 128 MP

// Decodes `path` and fits it. The file is opened by the path's exact bytes
// (NativePath.h), and only a regular file is read; its modification time is
// read from the same open file. Safe to call from any thread.
PhotoLoadResult LoadPhoto(const QString &path, PhotoFit fit);

} // namespace orb
