#include "app/ListStatusStrip.h"

#include <QEvent>

namespace orb {

ListStatusStrip::ListStatusStrip(StripListView *list) : QLabel(list), m_list(list), m_rows(list->viewport())
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    setContentsMargins(6, 2, 6, 2);
    setTextFormat(Qt::PlainText);
    hide();
    // The viewport's geometry follows the list's size, its scroll bars and
    // the room kept for the strip.
    m_rows->installEventFilter(this);
}

void ListStatusStrip::ShowText(const QString &text)
{
    if (text != this->text())
        setText(text);
    if (isHidden()) {
        // Made room for, the viewport shrinks and the strip is placed below it.
        if (m_list)
            m_list->SetBottomRoom(sizeHint().height());
        Place();
        raise();
        show();
    }
}

void ListStatusStrip::Clear()
{
    hide();
    clear();
    setToolTip({});
    if (m_list)
        m_list->SetBottomRoom(0);
}

bool ListStatusStrip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_rows && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        Place();
    return QLabel::eventFilter(watched, event);
}

void ListStatusStrip::Place()
{
    if (!m_rows)
        return;
    const QRect rows = m_rows->geometry();
    setGeometry(rows.left(), rows.bottom() + 1, rows.width(), sizeHint().height());
}

} // namespace orb
