#pragma once
// An IdleInhibitor that asks the session's screen saver over D-Bus, by the
// freedesktop interface org.freedesktop.ScreenSaver (Inhibit gives a cookie,
// UnInhibit with it ends the request) that KDE Plasma, Xfce and
// xscreensaver-systemd answer, among others.
//
// Calls never block the caller: a request goes out at once and its cookie is
// kept when the answer comes; a release made before that is sent with the
// cookie as soon as it arrives. Where no service answers (no bus, or nobody
// owns the name) nothing happens and nothing is reported. Destroying the
// inhibitor releases a standing request and waits for the answers on their
// way (each at most CallTimeoutMs), so a program that ends lets the session go.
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
    // How long a call waits for its answer.
    static constexpr int CallTimeoutMs = 1000;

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

    // Releases a standing request and waits for every answer on its way.
    void finish();

private:
    void sendInhibit();
    void sendUnInhibit();
    void inhibitAnswered();

    QDBusConnection m_bus;
    QString m_application;
    QString m_reason;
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
