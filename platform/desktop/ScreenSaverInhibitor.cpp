#include "platform/desktop/ScreenSaverInhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

#include <limits>

namespace orb {

namespace {

const QString Service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString Path = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString Interface = QStringLiteral("org.freedesktop.ScreenSaver");
// libdbus's "no timeout" (DBUS_TIMEOUT_INFINITE): the reply is awaited for as
// long as the connection lives.
constexpr int NoTimeout = std::numeric_limits<int>::max();

} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(const QDBusConnection &bus, const QString &application,
                                           const QString &reason, QObject *parent)
    : QObject(parent), m_bus(bus), m_application(application), m_reason(reason)
{
}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    finish();
}

void ScreenSaverInhibitor::inhibit()
{
    m_wanted = true;
    if (!m_cookie && !m_inhibitCall)
        sendInhibit();
}

void ScreenSaverInhibitor::release()
{
    m_wanted = false;
    if (m_cookie)
        sendUnInhibit();
    // else: a request on its way is released when its cookie arrives.
}

void ScreenSaverInhibitor::sendInhibit()
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Inhibit"));
    call << m_application << m_reason;
    // A cookie that came after a time limit would be dropped by the bus
    // library unseen, and the service would hold it for good.
    m_inhibitCall = m_bus.asyncCall(call, NoTimeout);
    auto *watcher = new QDBusPendingCallWatcher(*m_inhibitCall, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        // finish() may have taken this answer already.
        if (m_inhibitCall && m_inhibitCall->isFinished())
            inhibitAnswered();
    });
}

void ScreenSaverInhibitor::inhibitAnswered()
{
    const QDBusPendingReply<uint> reply = *m_inhibitCall;
    m_inhibitCall.reset();
    if (reply.isError())
        return; // nobody answers: go on without
    m_cookie = reply.value();
    if (!m_wanted)
        sendUnInhibit();
}

void ScreenSaverInhibitor::sendUnInhibit()
{
    const uint cookie = *m_cookie;
    m_cookie.reset();
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("UnInhibit"));
    call << cookie;
    QDBusPendingCall pending = m_bus.asyncCall(call, CallTimeoutMs);
    m_releaseCalls.push_back(pending);
    auto *watcher = new QDBusPendingCallWatcher(pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        std::erase_if(m_releaseCalls, [](const QDBusPendingCall &c) { return c.isFinished(); });
    });
}

void ScreenSaverInhibitor::finish()
{
    m_wanted = false;
    if (m_inhibitCall) {
        // The answer comes on the bus's own thread: no event loop is needed
        // here (none may run: the program is ending).
        const QDeadlineTimer deadline(m_closeWaitMs);
        while (!m_inhibitCall->isFinished() && !deadline.hasExpired())
            QThread::msleep(2);
        if (m_inhibitCall->isFinished())
            inhibitAnswered(); // sends UnInhibit with the cookie
        else
            m_inhibitCall.reset(); // left to the bus, which ends it with this connection
    } else if (m_cookie) {
        sendUnInhibit();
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
