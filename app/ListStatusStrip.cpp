#include "app/ListStatusStrip.h"

#include <QAbstractScrollArea>
#include <QEvent>

namespace orb {

ListStatusStrip::ListStatusStrip(QAbstractScrollArea *list) : QLabel(list), m_rows(list->viewport())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    setContentsMargins(6, 2, 6, 2);
    setTextFormat(Qt::PlainText);
    hide();
    // The viewport's geometry follows the list's size and its scroll bars.
    m_rows->installEventFilter(this);
}

void ListStatusStrip::ShowText(const QString &text)
{
    if (text != this->text())
        setText(text);
    if (isHidden()) {
        Place();
        raise();
        show();
    }
}

void ListStatusStrip::Clear()
{
    hide();
    clear();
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
    const int height = sizeHint().height();
    setGeometry(rows.left(), rows.bottom() + 1 - height, rows.width(), height);
}

} // namespace orb
