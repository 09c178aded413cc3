#include "app/ListStatusStrip.h"

#include <QEvent>

#include <algorithm>

namespace orb {

ListStatusStrip::ListStatusStrip(StripListView *list) : QLabel(list), m_list(list), m_rows(list->viewport())
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    setContentsMargins(6, 2, 6, 2);
    setTextFormat(Qt::PlainText);
    // A line too long for a narrow list goes on in a second one.
    setWordWrap(true);
    hide();
    // The viewport's geometry follows the list's size, its scroll bars and
    // the room kept for the strip.
    m_rows->installEventFilter(this);
}

void ListStatusStrip::ShowText(const QString &text)
{
    if (text != this->text()) {
        setText(text);
        if (!isHidden())
            Place(); // the text may take another number of lines
    }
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
    setToolTip({});
    if (m_list)
        m_list->SetBottomRoom(0);
}

bool ListStatusStrip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_rows && !isHidden() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        Place();
    return QLabel::eventFilter(watched, event);
}

void ListStatusStrip::Place()
{
    if (!m_rows || m_placing)
        return;
    m_placing = true;
    // Room made for it, the viewport shrinks and the strip lies below it.
    const int height = std::max(heightForWidth(m_rows->width()), minimumSizeHint().height());
    if (m_list && m_list->BottomRoom() != height)
        m_list->SetBottomRoom(height);
    const QRect rows = m_rows->geometry();
    setGeometry(rows.left(), rows.bottom() + 1, rows.width(), height);
    m_placing = false;
}

} // namespace orb
