#include "platform/desktop/SessionIdleInhibitor.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>
#include <QVariantMap>

#include <limits>

namespace orb {

namespace {

// libdbus's "no timeout" (DBUS_TIMEOUT_INFINITE): the reply is awaited for as
// long as the connection lives.
constexpr int NoTimeout = std::numeric_limits<int>::max();
// The "idle" flag of the portal's and GNOME's Inhibit.
constexpr uint IdleFlag = 8;

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString ScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString GnomeService = QStringLiteral("org.gnome.SessionManager");

struct Request {
    QString application, reason;
    quint32 window; // X window id, 0 when none is known
    QString handleToken;
};

QDBusMessage requestMessage(SessionIdleInhibitor::Route route, const Request &r)
{
    switch (route) {
    case SessionIdleInhibitor::Portal: {
        QDBusMessage m =
            QDBusMessage::createMethodCall(PortalService, QStringLiteral("/org/freedesktop/portal/desktop"),
                                           QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"));
        const QString window = r.window ? QStringLiteral("x11:%1").arg(r.window, 0, 16) : QString();
        const QVariantMap options{{QStringLiteral("reason"), r.reason},
                                  {QStringLiteral("handle_token"), r.handleToken}};
        m << window << IdleFlag << options;
        return m;
    }
    case SessionIdleInhibitor::ScreenSaver: {
        QDBusMessage m =
            QDBusMessage::createMethodCall(ScreenSaverService, QStringLiteral("/org/freedesktop/ScreenSaver"),
                                           ScreenSaverService, QStringLiteral("Inhibit"));
        m << r.application << r.reason;
        return m;
    }
    case SessionIdleInhibitor::GnomeSession:
    case SessionIdleInhibitor::RouteCount: break;
    }
    QDBusMessage m = QDBusMessage::createMethodCall(GnomeService, QStringLiteral("/org/gnome/SessionManager"),
                                                    GnomeService, QStringLiteral("Inhibit"));
    m << r.application << uint(r.window) << r.reason << IdleFlag;
    return m;
}

// What the answer grants (the request handle or the cookie), or nothing for an
// error or an answer of another shape.
std::optional<QVariant> grantOf(SessionIdleInhibitor::Route route, const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return std::nullopt;
    const QVariant value = reply.arguments().constFirst();
    if (route == SessionIdleInhibitor::Portal) {
        if (reply.signature() != QLatin1String("o"))
            return std::nullopt;
        return QVariant::fromValue(value.value<QDBusObjectPath>());
    }
    if (reply.signature() != QLatin1String("u"))
        return std::nullopt;
    return value;
}

QDBusMessage releaseMessage(SessionIdleInhibitor::Route route, const QVariant &token)
{
    switch (route) {
    case SessionIdleInhibitor::Portal:
        return QDBusMessage::createMethodCall(PortalService, token.value<QDBusObjectPath>().path(),
                                              QStringLiteral("org.freedesktop.portal.Request"),
                                              QStringLiteral("Close"));
    case SessionIdleInhibitor::ScreenSaver: {
        QDBusMessage m =
            QDBusMessage::createMethodCall(ScreenSaverService, QStringLiteral("/org/freedesktop/ScreenSaver"),
                                           ScreenSaverService, QStringLiteral("UnInhibit"));
        m << token.toUInt();
        return m;
    }
    case SessionIdleInhibitor::GnomeSession:
    case SessionIdleInhibitor::RouteCount: break;
    }
    QDBusMessage m = QDBusMessage::createMethodCall(GnomeService, QStringLiteral("/org/gnome/SessionManager"),
                                                    GnomeService, QStringLiteral("Uninhibit"));
    m << token.toUInt();
    return m;
}

} // namespace

SessionIdleInhibitor::SessionIdleInhibitor(const QDBusConnection &bus, const QString &application,
                                           const QString &reason, QObject *parent)
    : QObject(parent), m_bus(bus), m_application(application), m_reason(reason)
{
}

SessionIdleInhibitor::~SessionIdleInhibitor()
{
    finish();
}

void SessionIdleInhibitor::inhibit()
{
    m_wanted = true;
    if (!m_grant && !m_asking)
        ask(Portal);
}

void SessionIdleInhibitor::release()
{
    m_wanted = false;
    if (m_grant)
        sendRelease();
    // else: a request on its way is released when its grant arrives.
}

void SessionIdleInhibitor::ask(Route route)
{
    if (!m_bus.isConnected())
        return;
    const Request request{m_application, m_reason, m_x11Window ? m_x11Window() : 0,
                          QStringLiteral("orbelin_idle_%1").arg(++m_requests)};
    // A grant that came after a time limit would be dropped by the bus
    // library unseen, and the service would hold it for good.
    m_asking = Asking{route, m_bus.asyncCall(requestMessage(route, request), NoTimeout)};
    auto *watcher = new QDBusPendingCallWatcher(m_asking->call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        // finish() may have taken this answer already (or the call that
        // stands now is another route's).
        if (m_asking && m_asking->call.isFinished())
            answered();
    });
}

void SessionIdleInhibitor::answered()
{
    const Route route = m_asking->route;
    const std::optional<QVariant> token = grantOf(route, m_asking->call.reply());
    m_asking.reset();
    if (!token) {
        // Absent or refused: the next route. It is asked even when the
        // request was released meanwhile (what it grants is given back at
        // once), so which route serves never depends on how soon a window
        // closed.
        if (route + 1 < RouteCount)
            ask(Route(route + 1));
        return;
    }
    m_grant = Grant{route, *token};
    if (!m_wanted)
        sendRelease();
}

void SessionIdleInhibitor::sendRelease()
{
    const Grant grant = *m_grant;
    m_grant.reset();
    QDBusPendingCall pending = m_bus.asyncCall(releaseMessage(grant.route, grant.token), CallTimeoutMs);
    m_releaseCalls.push_back(pending);
    auto *watcher = new QDBusPendingCallWatcher(pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        std::erase_if(m_releaseCalls, [](const QDBusPendingCall &c) { return c.isFinished(); });
    });
}

void SessionIdleInhibitor::finish()
{
    m_wanted = false;
    if (m_grant)
        sendRelease();
    // The answers come on the bus's own thread: no event loop is needed here
    // (none may run: the program is ending). A route that refuses passes the
    // request on, all within the one wait.
    const QDeadlineTimer deadline(m_closeWaitMs);
    while (m_asking) {
        while (!m_asking->call.isFinished() && !deadline.hasExpired())
            QThread::msleep(2);
        if (m_asking->call.isFinished())
            answered(); // releases what it grants, or asks the next route
        else
            m_asking.reset(); // left to the bus, which ends it with this connection
    }
    for (QDBusPendingCall &c : m_releaseCalls)
        c.waitForFinished();
    m_releaseCalls.clear();
}

QDBusConnection SessionBusIfAny()
{
    const bool named = !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const bool userBus = !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
    if (named || userBus)
        return QDBusConnection::sessionBus();
    return QDBusConnection(QStringLiteral("orbelin-no-session-bus"));
}

} // namespace orb
