#pragma once
// A private D-Bus session bus (a dbus-daemon of its own, started here and
// ended with this object) with a stand-in for the session's screen saver:
// org.freedesktop.ScreenSaver at /org/freedesktop/ScreenSaver answering
// Inhibit (a new cookie each time) and UnInhibit, counting the calls.
//
// The stand-in answers on a thread of its own, so a test may block its main
// thread on a call (an inhibitor finishing) without a deadlock. It may answer
// Inhibit late, as a busy session daemon does: the cookie is granted when the
// call comes in, and the answer carrying it goes out after a delay.
#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>
#include <set>

namespace orb::test {

class ScreenSaverStandIn {
public:
    struct Counts {
        int inhibits = 0;
        int uninhibits = 0;
        int unknownCookies = 0; // UnInhibit with a cookie never given or given back already
        int inhibitAnswers = 0; // answers to Inhibit sent (late ones once sent)
        std::set<unsigned> active;
        QString lastApplication, lastReason;
    };

    // serve: false starts the bus with nobody owning the service's name.
    // inhibitAnswerDelayMs: how long the answer to Inhibit waits (on the
    // stand-in's thread) before it is sent.
    explicit ScreenSaverStandIn(bool serve = true, int inhibitAnswerDelayMs = 0);
    ~ScreenSaverStandIn();

    // Empty when the bus could not start (with the reason in error()).
    QString address() const { return m_address; }
    QString error() const { return m_error; }
    Counts counts() const;

    // A new connection of its own to the private bus, for a client.
    QDBusConnection connect(const QString &name) const;
    // Runs the event loop until `done` holds for the counts; false when it does
    // not within a generous guard.
    bool waitFor(const std::function<bool(const Counts &)> &done, int guardMs = 20000) const;

    struct Service;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address, m_error;
    QThread m_thread;
    Service *m_service = nullptr; // lives on m_thread
    QString m_serviceConnection;
};

} // namespace orb::test
