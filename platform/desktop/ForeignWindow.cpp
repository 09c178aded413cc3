/*
 * Shows our windows inside an X11 window that belongs to another program. open checks the id with
 * the server, selects structure events on it and builds the object, which wraps the id in a
 * QWindow and filters the application's native events. place puts windows under that wrapper;
 * afterwards a ConfigureNotify reaches them through follow, and a DestroyNotify leads to gone().
 * ChooseSaverWindow and rootWindowId come before all this and settle which id to use.
 */
#include "platform/desktop/ForeignWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cstdlib>
#include <xcb/xcb.h>

namespace orb {

namespace {

// Null without a QGuiApplication, or when Qt runs on another platform such as Wayland; callers
// must check.
xcb_connection_t *xcbConnection()
{
    auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!gui)
        return nullptr;
    auto *x11 = gui->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace

quintptr ParseWindowId(const QString &text)
{
    bool ok = false;
    const QString t = text.trimmed();
    // "0x2a" gives 42, while "2a" without the prefix fails as decimal and ends as 0.
    const qulonglong value =
        t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toULongLong(&ok, 16) : t.toULongLong(&ok, 10);
    // X window ids are 29 bits.
    return ok && value > 0 && value <= 0x1FFFFFFF ? quintptr(value) : 0;
}

SaverWindowChoice ChooseSaverWindow(const QString &windowIdArgument, bool rootArgument,
                                    const QString &xscreensaverWindowVariable)
{
    SaverWindowChoice c;
    auto handed = [&c](const QString &text, const QString &where) {
        c.own = false;
        c.id = ParseWindowId(text);
        if (!c.id)
            c.error = QStringLiteral("%1 is not a window id: \"%2\"").arg(where, text);
        return c;
    };
    // Tests for null, not empty: an argument given without text counts as given and yields an
    // error instead of falling through to the variable.
    if (!windowIdArgument.isNull())
        return handed(windowIdArgument, QStringLiteral("-window-id"));
    if (!xscreensaverWindowVariable.isEmpty())
        return handed(xscreensaverWindowVariable, QStringLiteral("XSCREENSAVER_WINDOW"));
    if (rootArgument) {
        c.own = false;
        c.root = true;
    }
    return c;
}

quintptr ForeignWindow::rootWindowId()
{
    xcb_connection_t *c = xcbConnection();
    if (!c)
        return 0;
    const xcb_setup_t *setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    // The screen Qt's display name chose (":0.1" is screen 1).
    int wanted = 0;
    const QByteArray display = qgetenv("DISPLAY");
    // Only a dot after the last colon starts a screen number, so the one in "my.host:0" is ignored
    // and the screen is 0.
    if (const int dot = display.lastIndexOf('.'); dot > display.lastIndexOf(':'))
        wanted = display.mid(dot + 1).toInt();
    for (int i = 0; it.rem; xcb_screen_next(&it), ++i)
        if (i == wanted)
            return it.data->root;
    // The display has no screen of that number, so its first one is taken; the loop has used up
    // its iterator, hence a new one.
    return xcb_setup_roots_iterator(setup).data->root;
}

std::unique_ptr<ForeignWindow> ForeignWindow::open(quintptr id, QString *error)
{
    xcb_connection_t *c = xcbConnection();
    if (!c) {
        if (error)
            *error = QStringLiteral("drawing into another program's window needs an X11 display");
        return nullptr;
    }
    const xcb_window_t w = xcb_window_t(id);
    // A reply is null when the server answers with an error, as it does for an unknown id. Replies
    // are the caller's to free, on each way out, and free accepts null.
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    if (!attributes || !geometry) {
        std::free(attributes);
        std::free(geometry);
        if (error)
            *error = QStringLiteral("no window 0x%1 on this display").arg(id, 0, 16);
        return nullptr;
    }
    // Ours beside what this connection selected already (Qt, on the root).
    const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // The server keeps one mask per client and window, and this replaces it: without the old bits
    // Qt would stop getting events it selected.
    xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    const QSize size(geometry->width, geometry->height);
    std::free(attributes);
    std::free(geometry);
    return std::unique_ptr<ForeignWindow>(new ForeignWindow(id, size));
}

ForeignWindow::ForeignWindow(quintptr id, QSize size) : m_id(id), m_size(size)
{
    // Wraps the window without owning it: deleting this QWindow leaves the other program's window
    // alone.
    m_window.reset(QWindow::fromWinId(WId(id)));
    QCoreApplication::instance()->installNativeEventFilter(this);
}

ForeignWindow::~ForeignWindow()
{
    QCoreApplication::instance()->removeNativeEventFilter(this);
    // Ours go back to being top-level (hidden) before the foreign QWindow,
    // which would otherwise take them along.
    for (QPointer<QWindow> &child : m_children)
        if (child) {
            // Hidden before it loses its parent, or it would appear on the desktop as a window of
            // its own. Children deleted elsewhere are null in the list by now.
            child->hide();
            child->setParent(nullptr);
        }
}

void ForeignWindow::place(QWindow *child)
{
    if (!child)
        return;
    // Placing a child that is already here only fits and shows it again, without a second entry in
    // the list.
    if (child->parent() != m_window.get()) {
        child->setParent(m_window.get());
        m_children.emplace_back(child);
    }
    child->setGeometry(0, 0, m_size.width(), m_size.height());
    child->show();
}

bool ForeignWindow::exists() const
{
    // Once the end is reported the server is not asked again, since X may reuse the id for a new
    // window.
    if (m_gone)
        return false;
    xcb_connection_t *c = xcbConnection();
    if (!c)
        return false;
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_window_t(m_id)), nullptr);
    std::free(geometry);
    return geometry != nullptr;
}

bool ForeignWindow::holds(const QWindow *child) const
{
    return child && child->parent() == m_window.get() &&
           std::any_of(m_children.begin(), m_children.end(),
                       [child](const QPointer<QWindow> &c) { return c.data() == child; });
}

void ForeignWindow::follow(QSize size)
{
    // A ConfigureNotify also comes for a move or a restacking, where the size is unchanged and
    // nothing need be done.
    if (size == m_size)
        return;
    m_size = size;
    for (QPointer<QWindow> &child : m_children)
        if (child)
            child->setGeometry(0, 0, size.width(), size.height());
    emit resized(size);
}

bool ForeignWindow::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    // The top bit marks events sent by another client with SendEvent; masked off, 0x96 and 0x16
    // are both ConfigureNotify.
    switch (event->response_type & 0x7f) {
    case XCB_CONFIGURE_NOTIFY: {
        auto *configure = reinterpret_cast<xcb_configure_notify_event_t *>(event);
        // A window's own notice names it in both fields. The same change seen through its parent
        // names the parent in event, and is passed over so it is not handled twice.
        if (configure->window == m_id && configure->event == m_id)
            follow(QSize(configure->width, configure->height));
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        auto *destroy = reinterpret_cast<xcb_destroy_notify_event_t *>(event);
        if (destroy->window == m_id && destroy->event == m_id && !m_gone) {
            // Set before the signal, so a slot that calls exists() already gets false.
            m_gone = true;
            emit gone();
        }
        break;
    }
    default: break;
    }
    // False lets Qt handle the event too.
    return false;
}

} // namespace orb
