#pragma once
// Decoding HEIF pictures (HEVC-coded, as phones write them) from bytes in
// memory with libheif: the file's primary image.
//
// libheif turns and mirrors the picture by the file's own transforms (irot,
// imir) as it decodes, so the result is upright: header.orientation is always
// 1, and an EXIF orientation in the file is not applied on top (it describes
// the same turn). libheif cannot scale while decoding nor stop inside a
// decode: the cancel test is asked before the file is parsed, before the
// decode and after it.
#include "platform/raster/PictureDecode.h"

namespace orb {

// Whether the bytes begin like a HEIF file (PictureKind.h).
bool LooksLikeHeif(const QByteArray &bytes);

// The result's picture has header.size (the upright size); chooseSize only
// accepts or refuses it.
PictureDecodeResult DecodeHeif(const QByteArray &bytes, const ChoosePictureSize &chooseSize,
                               const PictureLimits &limits = {});

} // namespace orb
