/*
 * Clips the source rectangle to the bitmap, copies out the pixels it touches when it is not the
 * whole, and lets QPainter scale and blend them into a destination made paintable first. The
 * shorter overload passes the full source rectangle.
 */
#include "platform/raster/DrawBitmap.h"

#include <QPainter>

#include <algorithm>

namespace orb {

void DrawBitmap(TBitmap &dst, const TBitmap &src, const QRectF &srcRect, const QRectF &dstRect, qreal opacity)
{
    opacity = std::clamp<qreal>(opacity, 0.0, 1.0);
    const QRectF bounds(0, 0, src.Width(), src.Height());
    const QRectF from = srcRect.intersected(bounds);
    if (dst.IsEmpty() || src.IsEmpty() || opacity <= 0.0 || from.isEmpty() || dstRect.isEmpty())
        return;

    // The smooth filter samples neighbours of the edge pixels; cutting the
    // source rectangle out first keeps them from reaching the result.
    QImage part = src.image();
    QRectF local = from;
    if (from != bounds) {
        // Fractional edges round outward: a span from x 2.5 to 4.5 cuts columns 2 to 4, and local
        // then starts at 0.5.
        const QRect cut = from.toAlignedRect();
        part = src.image().copy(cut);
        local = from.translated(-cut.topLeft());
    }

    dst.MakePaintable();
    QPainter painter(&dst.image());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    painter.drawImage(dstRect, part, local);
}

void DrawBitmap(TBitmap &dst, const TBitmap &src, const QRectF &dstRect, qreal opacity)
{
    DrawBitmap(dst, src, QRectF(0, 0, src.Width(), src.Height()), dstRect, opacity);
}

} // namespace orb
