#pragma once
// Decoding AVIF pictures from bytes in memory with libavif, bounded and
// stoppable between its steps.
//
// The size comes from the parse, before any picture is decoded; the AV1 frame
// is decoded (libavif keeps its planes) and converted straight into an image
// allocated here. The cancel test is asked before the parse, between the parse
// and the decode and between the decode and the conversion.
//
// libavif reports the file's own transforms (irot, imir) without applying
// them: they come back as header.orientation, the EXIF orientation that does
// the same, for the caller to apply. A file without them takes the EXIF
// orientation from its EXIF block, when it has one. A clean-aperture crop
// (clap) is not applied.
#include "platform/raster/PictureDecode.h"

namespace orb {

// Whether the bytes begin like an AVIF file (PictureKind.h).
bool LooksLikeAvif(const QByteArray &bytes);

// The result's picture has header.size (AVIF is not scaled while decoding);
// chooseSize only accepts or refuses it.
PictureDecodeResult DecodeAvif(const QByteArray &bytes, const ChoosePictureSize &chooseSize,
                               const PictureLimits &limits = {});

// The EXIF orientation (1..8) that does what HEIF's transforms do: a turn of
// `quarterTurns` quarters anticlockwise (irot), then a mirror (imir; mode 0
// exchanges top and bottom, 1 left and right; -1: none).
int OrientationOfTransforms(int quarterTurns, int mirrorMode);

} // namespace orb
