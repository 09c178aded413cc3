#pragma once
// Hides the mouse pointer over a window once it has rested there for a while,
// and brings it back as soon as the mouse moves or a button goes down. While a
// button is held the pointer stays (a drag that turns a view needs to see
// where it is). A window that is shown starts resting at once; a hidden one
// gets its own pointer back.
//
// Time is the program clock's (a timer on it): a hold that stops the show
// stops the count too, and tests drive it by hand.
#include "platform/clock/Timer.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWindow>

namespace orb {

class PointerHider : public QObject {
public:
    static constexpr int DefaultRestMs = 2000;

    // Watches `window` (not owned; the hider may be its child).
    explicit PointerHider(QWindow *window, int restMs = DefaultRestMs);
    ~PointerHider() override;

    bool pointerHidden() const { return m_hidden; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The pointer shown and the rest counted from now (unless a button is held).
    void wake();
    void hidePointer();
    void showPointer();

    QPointer<QWindow> m_window;
    TTimer m_rest;
    bool m_hidden = false;
    Qt::MouseButtons m_held;
    QPoint m_lastPos{-1, -1};
};

} // namespace orb
