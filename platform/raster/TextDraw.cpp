#include "platform/raster/TextDraw.h"

#include "platform/raster/Color.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

namespace orb {

namespace {

QFont MakeFont(const TTextStyle &style)
{
    QFont font(style.family);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(style.pixelSize))));
    font.setBold(style.bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// Text is measured against an image, as it is drawn.
QFontMetricsF ImageMetrics(const TTextStyle &style)
{
    const QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    return QFontMetricsF(MakeFont(style), &device);
}

// Leading/trailing resolved to a fixed side, so the layout never mirrors it again.
Qt::Alignment HorizontalAlignment(const TTextStyle &style)
{
    switch (style.align) {
    case TTextAlign::Center: return Qt::AlignHCenter;
    case TTextAlign::Trailing: return (style.rightToLeft ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute;
    case TTextAlign::Leading: break;
    }
    return (style.rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
}

// A line carries text when it holds more than blanks and line breaks.
bool CarriesText(const QString &body, const QTextLine &line)
{
    for (int i = line.textStart(), end = line.textStart() + line.textLength(); i < end; ++i)
        if (!body.at(i).isSpace())
            return true;
    return false;
}

} // namespace

void DrawText(TBitmap &bitmap, const QRectF &rect, const QString &text, const TTextStyle &style, const QRectF &clip)
{
    if (bitmap.IsEmpty() || rect.isEmpty() || text.isEmpty())
        return;
    bitmap.MakePaintable();

    QString body = text;
    body.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    body.replace(QLatin1Char('\n'), QChar::LineSeparator);

    QTextOption option;
    option.setAlignment(HorizontalAlignment(style));
    option.setTextDirection(style.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(style.wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);

    QTextLayout layout(body, MakeFont(style), &bitmap.image());
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    // The run of lines from the first to the last one that carries text: a
    // text that ends with a line break ("Big\nLogo\n") has an empty last line,
    // which must not pull centred or bottom-aligned text upwards.
    qreal textTop = -1, textBottom = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(rect.width());
        line.setPosition(QPointF(0, height));
        if (CarriesText(body, line)) {
            if (textTop < 0)
                textTop = height;
            textBottom = height + line.height();
        }
        height += line.height();
    }
    layout.endLayout();
    if (textTop < 0)
        return; // only blanks

    qreal top = rect.top();
    if (style.vAlign == TTextVAlign::Center)
        top += (rect.height() - (textBottom - textTop)) / 2 - textTop;
    else if (style.vAlign == TTextVAlign::Bottom)
        top += rect.height() - textBottom;

    QPainter painter(&bitmap.image());
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(clip.isNull() ? rect : clip);
    painter.setPen(ToQColor(style.color));
    layout.draw(&painter, QPointF(rect.left(), top));
}

qreal TextLineWidth(const QString &text, const TTextStyle &style)
{
    return ImageMetrics(style).horizontalAdvance(text);
}

QString ElidedInMiddle(const QString &text, const TTextStyle &style, qreal width)
{
    return ImageMetrics(style).elidedText(text, Qt::ElideMiddle, width);
}

} // namespace orb
