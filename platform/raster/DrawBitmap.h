#pragma once
// Draws one bitmap onto another, scaled smoothly into a destination rectangle.
#include "platform/raster/Bitmap.h"

#include <QRectF>

namespace orb {

// Draws the source rectangle of `src` (in src pixels) into `dstRect` of `dst`,
// blending over what is there. Opacity is clamped to [0, 1]. Only pixels of
// the source rectangle are sampled: nothing bleeds in from around it.
void DrawBitmap(TBitmap &dst, const TBitmap &src, const QRectF &srcRect, const QRectF &dstRect, qreal opacity = 1.0);

// The whole of `src` into `dstRect`.
void DrawBitmap(TBitmap &dst, const TBitmap &src, const QRectF &dstRect, qreal opacity = 1.0);

} // namespace orb
