#include "app/PhotoPathDelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>

namespace orb {

QString ElidePath(const QString &path, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1;
    const QString folder = path.left(cut);
    const QString name = path.mid(cut);
    const QString ellipsis(QChar(0x2026));
    const int nameWidth = metrics.horizontalAdvance(name);
    if (!folder.isEmpty()) {
        // The folder keeps its last separator, so the name reads as a name.
        const QString last = folder.right(1);
        const int room = width - nameWidth - metrics.horizontalAdvance(last);
        if (room >= metrics.horizontalAdvance(ellipsis)) {
            const QString head = metrics.elidedText(folder.chopped(1), Qt::ElideMiddle, room);
            return head + last + name;
        }
    }
    return ellipsis + metrics.elidedText(name, Qt::ElideMiddle, width - metrics.horizontalAdvance(ellipsis));
}

QSize PhotoPathDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setWidth(0);
    return size;
}

void PhotoPathDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (!option->features.testFlag(QStyleOptionViewItem::HasDisplay) || option->rect.isEmpty())
        return;
    // The room the style gives the text of this row, less its own margins.
    const QWidget *widget = option->widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, option, widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    // A little to spare: the style lays the text out with fractional widths,
    // and text a pixel too wide would be elided once more, in the name.
    constexpr int Spare = 4;
    option->text = ElidePath(option->text, option->fontMetrics, textRect.width() - 2 * margin - Spare);
}

} // namespace orb
