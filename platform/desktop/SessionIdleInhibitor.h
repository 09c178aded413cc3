#pragma once
// An IdleInhibitor that asks the session over D-Bus, by the first of three
// routes that answers:
//   1. the desktop portal (org.freedesktop.portal.Inhibit, flag "idle"): the
//      answer is the handle of a Request object, and closing that request
//      (org.freedesktop.portal.Request.Close) ends the inhibition. GNOME,
//      KDE Plasma and the other portal desktops, sandboxed or not;
//   2. org.freedesktop.ScreenSaver (Inhibit gives a cookie, UnInhibit with it
//      ends the request): KDE Plasma, Xfce, xscreensaver-systemd, ...;
//   3. org.gnome.SessionManager (Inhibit with the flag "idle" gives a cookie,
//      Uninhibit ends it): GNOME without a portal.
// A route whose service is absent or answers with an error passes the request
// on to the next one; where none answers (or there is no bus) nothing happens
// and nothing is reported.
//
// Calls never block the caller: a request goes out at once and what it grants
// is kept when the answer comes, however late it comes (a busy session daemon
// may take seconds: the request waits for its answer without a time limit,
// since a grant given after the caller stopped listening could never be
// handed back); a release made before that goes out as soon as the grant
// arrives. Destroying the inhibitor releases a standing request and waits
// for the answers on their way, a request's at most closeWaitMs(), a
// release's at most CallTimeoutMs, so a program that ends lets the session
// go. A request still unanswered after that is left to the bus: every one of
// these services ends the requests of a client that leaves it.
#include "platform/desktop/IdleInhibitor.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

namespace orb {

class SessionIdleInhibitor : public QObject, public IdleInhibitor {
public:
    // The routes, in the order they are tried.
    enum Route { Portal, ScreenSaver, GnomeSession, RouteCount };

    // How long a release waits for its answer (the request is in the
    // service's hands once sent, answered or not).
    static constexpr int CallTimeoutMs = 1000;
    // How long finish() waits, by default, for the answer to a request on its way.
    static constexpr int CloseWaitMs = 5000;

    SessionIdleInhibitor(const QDBusConnection &bus, const QString &application, const QString &reason,
                         QObject *parent = nullptr);
    ~SessionIdleInhibitor() override;

    // The X window the request is for, asked for each request (0: none known).
    // The portal and GNOME's session manager are told; without it they are
    // told of no window.
    void setX11Window(std::function<quint32()> window) { m_x11Window = std::move(window); }

    void inhibit() override;
    void release() override;

    // The request is wanted (it may still be on its way).
    bool inhibiting() const { return m_wanted; }
    // A service granted the request and it has not been released.
    bool granted() const { return m_grant.has_value(); }
    // The route that granted the standing request.
    std::optional<Route> grantedBy() const { return m_grant ? std::optional<Route>(m_grant->route) : std::nullopt; }
    // No call is waiting for its answer.
    bool settled() const { return !m_asking && m_releaseCalls.empty(); }

    // Releases a standing request and waits for every answer on its way (a
    // request's for at most closeWaitMs()).
    void finish();
    int closeWaitMs() const { return m_closeWaitMs; }
    void setCloseWaitMs(int ms) { m_closeWaitMs = ms; }

private:
    struct Grant {
        Route route;
        QVariant token; // the portal's request handle, or a cookie
    };
    struct Asking {
        Route route;
        QDBusPendingCall call;
    };

    void ask(Route route);
    void answered();
    void sendRelease();

    QDBusConnection m_bus;
    QString m_application;
    QString m_reason;
    std::function<quint32()> m_x11Window;
    int m_closeWaitMs = CloseWaitMs;
    bool m_wanted = false;
    int m_requests = 0; // numbers the portal's request handles
    std::optional<Grant> m_grant;
    std::optional<Asking> m_asking;
    std::vector<QDBusPendingCall> m_releaseCalls;
};

// The session bus when the session names one (DBUS_SESSION_BUS_ADDRESS, or
// the per-user bus in XDG_RUNTIME_DIR), else a connection that is not
// connected. Never starts a bus of its own: libdbus would otherwise launch one
// for the X display ("autolaunch"), which outlives the program.
QDBusConnection SessionBusIfAny();

} // namespace orb
