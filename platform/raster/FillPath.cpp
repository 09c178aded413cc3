/*
 * Draws straight into the bitmap's own image with QPainter, after MakePaintable has run; an empty
 * bitmap or path changes nothing.
 */
#include "platform/raster/FillPath.h"

#include "platform/raster/Color.h"

#include <QPainter>

namespace orb {

void FillPath(TBitmap &bitmap, const QPainterPath &path, TAlphaColor color)
{
    if (bitmap.IsEmpty() || path.isEmpty())
        return;
    bitmap.MakePaintable();
    QPainter painter(&bitmap.image());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, ToQColor(color));
}

} // namespace orb
