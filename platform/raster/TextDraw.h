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

// Lays `text` out in `rect` and draws it, antialiased and clipped to `clip`
// (to `rect` when `clip` is null). '\n' starts a new line. Without word wrap
// each line stays whole and what does not fit is clipped. Centring and bottom
// alignment place the lines that carry text: blank lines before the first and
// after the last of them (a final line break) take no room. Text of blanks
// only draws nothing.
void DrawText(TBitmap &bitmap, const QRectF &rect, const QString &text, const TTextStyle &style,
              const QRectF &clip = QRectF());

// The width `text` takes on one line in `style`, as DrawText lays it out.
qreal TextLineWidth(const QString &text, const TTextStyle &style);
// `text` shortened in its middle (its start and its end kept, an ellipsis
// between) to take at most `width` on one line; whole when it fits.
QString ElidedInMiddle(const QString &text, const TTextStyle &style, qreal width);

} // namespace orb
