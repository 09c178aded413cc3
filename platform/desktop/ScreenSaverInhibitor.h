#pragma once
// An IdleInhibitor that asks the session's screen saver over D-Bus, by the
// freedesktop interface org.freedesktop.ScreenSaver (Inhibit gives a cookie,
// UnInhibit with it ends the request) that KDE Plasma, Xfce and
// xscreensaver-systemd answer, among others.
//
// Calls never block the caller: a request goes out at once and its cookie is
// kept when the answer comes, however late it comes (a busy session daemon may
// take seconds: the request waits for its answer without a time limit, since a
// cookie given after the caller stopped listening could never be handed
// back); a release made before that is sent with the cookie as soon as it
// arrives. Where no service answers (no bus, or nobody owns the name) nothing
// happens and nothing is reported. Destroying the inhibitor releases a
// standing request and waits for the answers on their way, a request's at
// most closeWaitMs(), a release's at most CallTimeoutMs, so a program that
// ends lets the session go. A request still unanswered after that is left to
// the bus: the interface ends the requests of a client that leaves it.
#include "platform/desktop/IdleInhibitor.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace orb {

class ScreenSaverInhibitor : public QObject, public IdleInhibitor {
public:
    // How long a release waits for its answer (the request is in the
    // service's hands once sent, answered or not).
    static constexpr int CallTimeoutMs = 1000;
    // How long finish() waits, by default, for the answer to a request on its way.
    static constexpr int CloseWaitMs = 5000;

    ScreenSaverInhibitor(const QDBusConnection &bus, const QString &application, const QString &reason,
                         QObject *parent = nullptr);
    ~ScreenSaverInhibitor() override;

    void inhibit() override;
    void release() override;

    // The request is wanted (it may still be on its way).
    bool inhibiting() const { return m_wanted; }
    // The service granted the request and it has not been released.
    bool granted() const { return m_cookie.has_value(); }
    // No call is waiting for its answer.
    bool settled() const { return !m_inhibitCall && m_releaseCalls.empty(); }

    // Releases a standing request and waits for every answer on its way (a
    // request's for at most closeWaitMs()).
    void finish();
    int closeWaitMs() const { return m_closeWaitMs; }
    void setCloseWaitMs(int ms) { m_closeWaitMs = ms; }

private:
    void sendInhibit();
    void sendUnInhibit();
    void inhibitAnswered();

    QDBusConnection m_bus;
    QString m_application;
    QString m_reason;
    int m_closeWaitMs = CloseWaitMs;
    bool m_wanted = false;
    std::optional<uint> m_cookie;
    std::optional<QDBusPendingCall> m_inhibitCall;
    std::vector<QDBusPendingCall> m_releaseCalls;
};

// The session bus when the session names one (DBUS_SESSION_BUS_ADDRESS, or
// the per-user bus in XDG_RUNTIME_DIR), else a connection that is not
// connected. Never starts a bus of its own: libdbus would otherwise launch one
// for the X display ("autolaunch"), which outlives the program.
QDBusConnection SessionBusIfAny();

} // namespace orb
