#pragma once
// Decoding WebP pictures from bytes in memory with libwebp, bounded and
// stoppable.
//
// The size comes from the file's headers before anything is allocated; the
// picture is decoded straight into an image allocated here, scaled while
// decoding when the caller asks for a smaller size (libwebp's rescaler), and
// fed to the decoder in slices so that the cancel test is asked between them.
// An animation gives its first frame. The EXIF orientation is read from the
// EXIF chunk and left to the caller to apply (header.orientation).
#include "platform/raster/PictureDecode.h"

namespace orb {

// Whether the bytes begin like a WebP file (RIFF....WEBP).
bool LooksLikeWebp(const QByteArray &bytes);

// chooseSize receives the stored size; a size smaller than it on both sides is
// decoded at directly, anything else at the stored size.
PictureDecodeResult DecodeWebp(const QByteArray &bytes, const ChoosePictureSize &chooseSize,
                               const PictureLimits &limits = {});

} // namespace orb
