/*
 * An event filter on the window feeds one rest timer: movement and button events go through
 * wake(), which shows the pointer and restarts the count, and the timer's expiry calls
 * hidePointer(). m_held gates both, so no count runs and nothing hides during a press. m_hidden
 * makes repeated hides or shows harmless.
 */
#include "platform/desktop/PointerHider.h"

#include <QCursor>
#include <QMouseEvent>

namespace orb {

PointerHider::PointerHider(QWindow *window, int restMs) : QObject(window), m_window(window)
{
    m_rest.SetEnabled(false);
    m_rest.SetInterval(restMs);
    m_rest.OnTimer = [this](TComponent *) { hidePointer(); };
    if (window) {
        window->installEventFilter(this);
        // A window already on screen may send no further Show event to start the count.
        if (window->isVisible())
            wake();
    }
}

PointerHider::~PointerHider()
{
    if (m_window) {
        m_window->removeEventFilter(this);
        showPointer();
    }
}

void PointerHider::wake()
{
    showPointer();
    m_rest.SetEnabled(false);
    if (m_held == Qt::NoButton)
        m_rest.SetEnabled(true); // due restMs from now
}

void PointerHider::hidePointer()
{
    // One shot: only wake() starts the count again.
    m_rest.SetEnabled(false);
    if (m_hidden || !m_window || m_held != Qt::NoButton)
        return;
    m_hidden = true;
    m_window->setCursor(Qt::BlankCursor);
}

void PointerHider::showPointer()
{
    if (!m_hidden)
        return;
    m_hidden = false;
    if (m_window)
        m_window->unsetCursor();
}

bool PointerHider::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        // Changing the cursor can make the window system report the pointer
        // again where it is: only a real move wakes it.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        m_held = mouse->buttons();
        // Rounded to whole pixels: a shift from 40.2 to 40.4 stays 40 and wakes nothing.
        const QPoint pos = mouse->position().toPoint();
        if (pos != m_lastPos) {
            m_lastPos = pos;
            wake();
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        m_held = static_cast<QMouseEvent *>(event)->buttons();
        wake();
        break;
    case QEvent::Show:
        // A release missed while the window was hidden would otherwise leave m_held set and the
        // timer off.
        m_held = Qt::NoButton;
        wake();
        break;
    case QEvent::Hide:
        m_rest.SetEnabled(false);
        showPointer();
        break;
    default: break;
    }
    return false;
}

} // namespace orb
