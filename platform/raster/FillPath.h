#pragma once
// Fills a vector outline on a bitmap.
#include "platform/raster/Bitmap.h"

#include <QPainterPath>

namespace orb {

// Antialiased fill of `path` (bitmap pixel coordinates, path's own fill rule)
// with `color`, blended over the bitmap.
void FillPath(TBitmap &bitmap, const QPainterPath &path, TAlphaColor color);

} // namespace orb
