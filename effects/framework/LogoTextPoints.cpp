/*
 * Turns a text into a shuffled list of pixel positions. The bitmap is the only link between
 * drawing and scanning: the scan sees whatever the text area holds, so drawing has to come first.
 * The shuffle then reorders the points without adding or dropping one.
 */
#include "effects/framework/LogoTextPoints.h"

#include "effects/framework/PhotoShuffle.h"
#include "platform/clock/ProgramClock.h"
#include "platform/raster/TextDraw.h"

#include <QPainter>

namespace orb {

void DrawLogoText(TBitmap &bitmap, const QString &text)
{
    if (bitmap.IsEmpty())
        return;
    const QRectF area(0, 0, LogoTextWidth, LogoTextHeight);
    bitmap.MakePaintable();
    {
        // The inner scope ends this painter before DrawText draws on the same bitmap.
        QPainter painter(&bitmap.image());
        // Source mode replaces the old pixels, alpha included, instead of blending over them.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(area, Qt::white);
    }
    TTextStyle style;
    style.family = QStringLiteral("Calibri");
    style.pixelSize = 22;
    style.bold = true;
    style.color = TAlphaColors::Black;
    style.wordWrap = true;
    style.align = TTextAlign::Center;
    style.vAlign = TTextVAlign::Center;
    style.rightToLeft = true;
    DrawText(bitmap, area, text, style);
}

std::vector<TPointF> OpaqueBlackPoints(const TBitmap &bitmap)
{
    std::vector<TPointF> points;
    // With x outermost, (0, 5) comes before (1, 2).
    for (int x = 0; x < LogoTextWidth; ++x)
        for (int y = 0; y < LogoTextHeight; ++y)
            if (bitmap.Pixel(x, y) == TAlphaColor(0xFF000000))
                points.push_back({float(x), float(y)});
    return points;
}

void ShuffleLogoPoints(std::vector<TPointF> &points, const std::function<int(int)> &random)
{
    // The same swaps applied to the positions' indices, then read back.
    const std::vector<int> order = RandomImagesOrder(int(points.size()), random);
    std::vector<TPointF> shuffled;
    shuffled.reserve(points.size());
    for (int i : order)
        shuffled.push_back(points[std::size_t(i)]);
    points = std::move(shuffled);
}

std::vector<TPointF> BuildLogoTextPoints(TBitmap &bitmap, const QString &text)
{
    DrawLogoText(bitmap, text);
    std::vector<TPointF> points = OpaqueBlackPoints(bitmap);
    ShuffleLogoPoints(points, [](int m) { return Random(m); });
    return points;
}

} // namespace orb
