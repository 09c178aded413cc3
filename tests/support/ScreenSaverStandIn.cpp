#include "tests/support/ScreenSaverStandIn.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

namespace orb::test {

struct ScreenSaverStandIn::Service : QDBusVirtualObject {
    mutable std::mutex mutex;
    Counts counts;
    unsigned nextCookie = 41;
    int answerDelayMs = 0;

    QString introspect(const QString &) const override
    {
        return QStringLiteral(R"(<interface name="org.freedesktop.ScreenSaver">
  <method name="Inhibit"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="u" direction="out"/></method>
  <method name="UnInhibit"><arg type="u" direction="in"/></method>
</interface>)");
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != QLatin1String("org.freedesktop.ScreenSaver"))
            return false;
        std::lock_guard lock(mutex);
        const QList<QVariant> args = message.arguments();
        if (message.member() == QLatin1String("Inhibit") && args.size() == 2) {
            const unsigned cookie = ++nextCookie;
            ++counts.inhibits;
            counts.active.insert(cookie);
            counts.lastApplication = args[0].toString();
            counts.lastReason = args[1].toString();
            const QDBusMessage reply = message.createReply(QVariant::fromValue(uint(cookie)));
            if (answerDelayMs <= 0) {
                ++counts.inhibitAnswers;
                connection.send(reply);
            } else {
                QTimer::singleShot(answerDelayMs, this, [this, connection, reply] {
                    std::lock_guard lock(mutex);
                    ++counts.inhibitAnswers;
                    connection.send(reply);
                });
            }
            return true;
        }
        if (message.member() == QLatin1String("UnInhibit") && args.size() == 1) {
            ++counts.uninhibits;
            if (counts.active.erase(args[0].toUInt()) == 0)
                ++counts.unknownCookies;
            connection.send(message.createReply());
            return true;
        }
        return false;
    }
};

ScreenSaverStandIn::ScreenSaverStandIn(bool serve, int inhibitAnswerDelayMs)
{
    // A bus of our own: no service is ever started by activation on it.
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write %1").arg(config);
        return;
    }
    f.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                .arg(m_dir.path())
                .toUtf8());
    f.close();
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                   QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!m_daemon.waitForStarted(10000)) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
        return;
    }
    QDeadlineTimer guard(20000);
    while (!m_daemon.canReadLine() && !guard.hasExpired() && m_daemon.state() == QProcess::Running)
        m_daemon.waitForReadyRead(int(guard.remainingTime()));
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon printed no address");
        return;
    }
    if (!serve)
        return;
    m_thread.start();
    m_service = new Service;
    m_service->answerDelayMs = inhibitAnswerDelayMs;
    m_service->moveToThread(&m_thread);
    m_serviceConnection = QStringLiteral("screensaver-stand-in");
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, m_serviceConnection);
    if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), m_service) ||
        !bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"))) {
        m_error = QStringLiteral("the stand-in could not take its name: ") + bus.lastError().message();
        m_address.clear();
    }
}

ScreenSaverStandIn::~ScreenSaverStandIn()
{
    if (!m_serviceConnection.isEmpty()) {
        QDBusConnection::connectToBus(m_address, m_serviceConnection)
            .unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
        QDBusConnection::disconnectFromBus(m_serviceConnection);
    }
    m_thread.quit();
    m_thread.wait();
    delete m_service;
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        m_daemon.waitForFinished(10000);
    }
}

ScreenSaverStandIn::Counts ScreenSaverStandIn::counts() const
{
    if (!m_service)
        return {};
    std::lock_guard lock(m_service->mutex);
    return m_service->counts;
}

QDBusConnection ScreenSaverStandIn::connect(const QString &name) const
{
    return QDBusConnection::connectToBus(m_address, name);
}

bool ScreenSaverStandIn::waitFor(const std::function<bool(const Counts &)> &done, int guardMs) const
{
    QDeadlineTimer guard(guardMs);
    while (!done(counts())) {
        if (guard.hasExpired())
            return false;
        // A short turn of the event loop (answers to the client arrive there).
        QEventLoop turn;
        QTimer::singleShot(5, &turn, &QEventLoop::quit);
        turn.exec();
    }
    return true;
}

} // namespace orb::test
