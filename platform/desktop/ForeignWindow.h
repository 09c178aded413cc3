#pragma once
// A window that another program owns (the window a screensaver daemon hands
// its module, or the root window), with windows of ours shown inside it:
// each fills it and follows its size. X11 only.
//
// The X server tells us of the window's changes (StructureNotify, selected on
// our connection beside whatever Qt selected): a new size resizes every
// window placed in it; the window's end is reported by gone().
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWindow>

#include <memory>
#include <vector>

namespace orb {

class ForeignWindow : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    ~ForeignWindow() override;

    // The window `id` of the display Qt is connected to, or null with the
    // reason in `error` (not X11, or no such window).
    static std::unique_ptr<ForeignWindow> open(quintptr id, QString *error);
    // The root window of the display's default screen, or 0 when not X11.
    static quintptr rootWindowId();

    quintptr id() const { return m_id; }
    QSize size() const { return m_size; }

    // Makes `child` a child of this window, filling it, and shows it. The
    // child's own size follows this window's from then on.
    void place(QWindow *child);
    // Whether the window still exists, asked of the X server unless its end
    // was reported already (a round trip: a fraction of a millisecond).
    bool exists() const;
    // Whether `child` was placed in this window (and is still ours there).
    bool holds(const QWindow *child) const;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    void resized(QSize size);
    // The window was destroyed by its owner, and with it the native windows
    // of every child placed in it: nothing may be drawn into those again.
    void gone();

private:
    ForeignWindow(quintptr id, QSize size);
    void follow(QSize size);

    quintptr m_id;
    QSize m_size;
    bool m_gone = false;
    std::unique_ptr<QWindow> m_window; // QWindow::fromWinId
    std::vector<QPointer<QWindow>> m_children;
};

// The window a screensaver module is to draw into, by the conventions of the
// X screensaver daemons: `-window-id ID` names it; else XSCREENSAVER_WINDOW
// (which the daemon sets, and which also stands for the root under -root);
// else the root window under -root; else none (0): a window of our own.
// `windowIdArgument` is empty when -window-id was not given. A number the
// conventions cannot read gives an error.
struct SaverWindowChoice {
    bool own = true;   // no window handed over: open one of our own
    bool root = false; // the display's root window
    quintptr id = 0;   // the window handed over (when not own and not root)
    QString error;
};
SaverWindowChoice ChooseSaverWindow(const QString &windowIdArgument, bool rootArgument,
                                    const QString &xscreensaverWindowVariable);

// A window id as the daemons write it: hexadecimal with 0x, or decimal.
// 0 when it is neither (0 is never a window).
quintptr ParseWindowId(const QString &text);

} // namespace orb
