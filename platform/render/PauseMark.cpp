#include "platform/render/PauseMark.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace orb {

double PauseMark::opacity(qint64 nowMs) const
{
    if (!m_shownAt)
        return 0;
    const qint64 since = std::max<qint64>(0, nowMs - *m_shownAt);
    if (since <= HoldMs)
        return 1;
    return std::max(0.0, 1.0 - double(since - HoldMs) / double(FadeMs));
}

QImage PauseMark::picture(qreal dpr)
{
    const int side = std::max(1, int(std::lround(Size * dpr)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(side / double(Size), side / double(Size));
    // Two bars 7 wide and 22 high, 6 apart, centred.
    QPainterPath bars;
    bars.addRoundedRect(QRectF(10, 9, 7, 22), 1.5, 1.5);
    bars.addRoundedRect(QRectF(23, 9, 7, 22), 1.5, 1.5);
    // The shadow: the bars grown step by step in faint black, so that they
    // read on a white photo as on a black sky.
    p.setPen(Qt::NoPen);
    for (int grow = 6; grow >= 1; --grow) {
        QPainterPathStroker stroker;
        stroker.setWidth(2.0 * grow);
        stroker.setJoinStyle(Qt::RoundJoin);
        p.setBrush(QColor(0, 0, 0, 28));
        p.drawPath(stroker.createStroke(bars).united(bars).translated(0.5, 1));
    }
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawPath(bars);
    return image;
}

QRect PauseMark::place(QSize viewPixels, qreal dpr)
{
    const int side = std::max(1, int(std::lround(Size * dpr)));
    const int margin = int(std::lround(Margin * dpr));
    return {viewPixels.width() - margin - side, margin, side, side};
}

} // namespace orb
