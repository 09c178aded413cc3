#pragma once
// How the photo list shows a path in a row: elided to the width the list
// shows, so that the file name stays readable, with the whole path as the
// row's tool tip (the model gives it).
#include <QStyledItemDelegate>

class QFontMetrics;

namespace orb {

// `path` as it fits into `width` pixels of `metrics`: whole when it fits;
// else its folder part elided in the middle ("/home/…/Wallpapers/") before the
// whole file name; when the name alone does not fit, "…" and the name elided
// in its middle. Both '/' and '\' separate folders.
QString ElidePath(const QString &path, const QFontMetrics &metrics, int width);

class PhotoPathDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // As wide as nothing: a list of one column lays every row out as wide as
    // its viewport, never as wide as its first (or longest) path.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The row's text elided with ElidePath to the room the row's text has in
    // option->rect (the row's place in the list).
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

} // namespace orb
