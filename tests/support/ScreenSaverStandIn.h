#pragma once
// A private D-Bus session bus (a dbus-daemon of its own, started here and
// ended with this object) with stand-ins for the services a session offers to
// keep the screen awake, each counting the calls:
//   - the desktop portal (org.freedesktop.portal.Desktop): Inhibit at
//     /org/freedesktop/portal/desktop gives the handle of a request object,
//     whose org.freedesktop.portal.Request.Close ends it;
//   - org.freedesktop.ScreenSaver at /org/freedesktop/ScreenSaver: Inhibit
//     gives a new cookie each time, UnInhibit ends it;
//   - org.gnome.SessionManager at /org/gnome/SessionManager: Inhibit gives a
//     cookie, Uninhibit ends it.
// Any subset may be offered (an absent one's name is owned by nobody), and
// each offered one answers Inhibit at once, with an error, or holds its
// answer until the test lets it go.
//
// The stand-ins answer on a thread of their own, so a test may block its main
// thread on a call (an inhibitor finishing) without a deadlock. They may also
// answer Inhibit after a delay, as a busy session daemon does: what is granted
// is granted when the call comes in, and the answer carrying it goes out
// after the delay (or when let go).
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
    enum Service { Portal, ScreenSaver, GnomeSession, ServiceCount };
    enum class Mode {
        Absent,  // nobody owns the name
        Answers, // answers Inhibit (after the delay, if any)
        Held,    // grants at once, answers when letGo() is called
        Fails,   // answers Inhibit with an error
    };
    struct Offer {
        Mode portal = Mode::Absent;
        Mode screenSaver = Mode::Answers;
        Mode gnome = Mode::Absent;
        int answerDelayMs = 0; // how long an answer to Inhibit waits (on the stand-ins' thread)
    };

    struct Counts {
        int inhibits = 0;          // Inhibit calls, refused ones too
        int uninhibits = 0;        // UnInhibit, Uninhibit or Request.Close calls
        int unknownCookies = 0;    // a release of a cookie or handle never given or given back already
        int inhibitAnswers = 0;    // answers to Inhibit sent (late ones once sent)
        std::set<unsigned> active; // cookies (for the portal: request numbers) granted and not released
        QString lastApplication, lastReason;
        QString lastWindow;        // the portal's window identifier
        unsigned lastWindowId = 0; // GNOME's toplevel X window id
        unsigned lastFlags = 0;    // the portal's and GNOME's flags
    };

    // serve: false starts the bus with nobody owning any name; else only the
    // screen saver is offered. inhibitAnswerDelayMs: see Offer.
    explicit ScreenSaverStandIn(bool serve = true, int inhibitAnswerDelayMs = 0);
    explicit ScreenSaverStandIn(const Offer &offer);
    ~ScreenSaverStandIn();

    // Empty when the bus could not start (with the reason in error()).
    QString address() const { return m_address; }
    QString error() const { return m_error; }
    Counts counts(Service service = ScreenSaver) const;
    // Every service's counts added up (the active sets joined).
    int inhibitsEverywhere() const;
    bool anyActive() const;

    // The answers held back so far, not yet let go.
    int held() const;
    // Sends the answers held back.
    void letGo();

    // A new connection of its own to the private bus, for a client.
    QDBusConnection connect(const QString &name) const;
    // Runs the event loop until `done` holds for the (screen saver's) counts;
    // false when it does not within a generous guard.
    bool waitFor(const std::function<bool(const Counts &)> &done, int guardMs = 20000) const;

    struct Services;

private:
    void start(const Offer &offer);

    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address, m_error;
    QThread m_thread;
    Services *m_services = nullptr; // lives on m_thread
    QString m_serviceConnection;
};

} // namespace orb::test
