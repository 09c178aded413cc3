#pragma once
// Draws a block of text inside a rectangle of a bitmap.
#include "platform/raster/Bitmap.h"

#include <QRectF>
#include <QString>

namespace orb {

// Leading is the side the text starts from: left, or right when right-to-left.
enum class TTextAlign { Leading, Center, Trailing };
enum class TTextVAlign { Top, Center, Bottom };

struct TTextStyle {
    QString family = QStringLiteral("Calibri");
    qreal pixelSize = 12; // em height in pixels
    bool bold = false;
    TAlphaColor color = TAlphaColors::Black;
    bool wordWrap = false;
    TTextAlign align = TTextAlign::Leading;
    TTextVAlign vAlign = TTextVAlign::Top;
    bool rightToLeft = false;
};

// Lays `text` out in `rect` and draws it, antialiased and clipped to `rect`.
// '\n' starts a new line. Without word wrap each line stays whole and what
// does not fit is clipped.
void DrawText(TBitmap &bitmap, const QRectF &rect, const QString &text,
              const TTextStyle &style);

} // namespace orb
