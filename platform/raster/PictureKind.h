#pragma once
// Telling a photo's format by its first bytes, whatever the file is called.
#include <QByteArray>

namespace orb {

enum class PictureKind {
    Unknown, // none of the below (Qt's readers may still know it)
    Jpeg,    // SOI marker
    Png,     // the PNG signature
    Webp,    // RIFF....WEBP
    Heif,    // an ISO media file whose brands say HEIF (HEVC-coded, as phones write)
    Avif,    // an ISO media file whose brands say AVIF
};

// Looks at the first bytes only (the signature, or the ISO media file's ftyp
// box); a few dozen bytes are enough, more do no harm.
PictureKind SniffPicture(const QByteArray &bytes);

} // namespace orb
