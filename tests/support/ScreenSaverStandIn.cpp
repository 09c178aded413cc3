/*
 * Runs a private dbus-daemon and answers the calls that keep a screen awake, so that a test can
 * count them and choose how they are answered. start() writes the bus configuration, reads the
 * address the daemon prints and registers one Services object at the path of each offered service.
 * Calls then arrive on m_thread in handleMessage(), which picks the service by interface and
 * member and hands over to answerInhibit() or answerRelease(). Meanwhile the test's thread reads
 * the counts and sends held replies, so the mutex in Services guards what both threads touch. The
 * destructor closes the connection, then ends the thread, the object and the daemon, in that
 * order.
 */
#include "tests/support/ScreenSaverStandIn.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <array>
#include <map>
#include <vector>

namespace orb::test {

namespace {

const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString ScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString GnomePath = QStringLiteral("/org/gnome/SessionManager");

// QtDBus hands over an a{sv} argument still packed in a QDBusArgument, on which toMap() would give
// an empty map, so that case is unpacked first.
QVariantMap mapOf(const QVariant &v)
{
    if (v.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(v.value<QDBusArgument>());
    return v.toMap();
}

} // namespace

// One object serves all the offered services; the arrays are indexed by Service. modes and
// answerDelayMs are set before the object is registered and only read afterwards, while the
// counts, the requests and the held answers change under the mutex.
struct ScreenSaverStandIn::Services : QDBusVirtualObject {
    mutable std::mutex mutex;
    std::array<Counts, ServiceCount> counts;
    std::array<Mode, ServiceCount> modes{};
    // Raised before use, so the first cookie is 42. The screen saver and GNOME draw from the same
    // sequence: if one grants 42 and the other 43, releasing 42 at the wrong service counts as an
    // unknown cookie.
    unsigned nextCookie = 41;
    unsigned nextRequest = 0;
    std::map<QString, unsigned> requests; // the portal's request handles, by path
    int answerDelayMs = 0;
    QString connectionName;
    // Finished replies in the order their calls came, each with its service so that letGo() can
    // count it in the right place.
    std::vector<std::pair<Service, QDBusMessage>> heldAnswers;

    // Reads nothing but constants, so it needs no lock. Any path other than the three fixed ones
    // is described as a request object, since the portal is registered with its sub-paths.
    QString introspect(const QString &path) const override
    {
        if (path == ScreenSaverPath)
            return QStringLiteral(R"(<interface name="org.freedesktop.ScreenSaver">
  <method name="Inhibit"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="u" direction="out"/></method>
  <method name="UnInhibit"><arg type="u" direction="in"/></method>
</interface>)");
        if (path == GnomePath)
            return QStringLiteral(R"(<interface name="org.gnome.SessionManager">
  <method name="Inhibit"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="u" direction="out"/></method>
  <method name="Uninhibit"><arg type="u" direction="in"/></method>
</interface>)");
        if (path == PortalPath)
            return QStringLiteral(R"(<interface name="org.freedesktop.portal.Inhibit">
  <method name="Inhibit"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
</interface>)");
        return QStringLiteral(R"(<interface name="org.freedesktop.portal.Request">
  <method name="Close"/>
</interface>)");
    }

    // Called with the mutex held: answers an Inhibit call as the service's
    // mode says, granting `cookie` unless it fails.
    void answerInhibit(Service s, const QDBusMessage &call, const QVariant &grant, unsigned cookie,
                       const QDBusConnection &connection)
    {
        Counts &c = counts[s];
        ++c.inhibits;
        // A refusal counts as an answer but adds nothing to the active set. For the portal the
        // request path is already recorded by then, so a later Close on it finds a number that is
        // not active and counts as unknown.
        if (modes[s] == Mode::Fails) {
            ++c.inhibitAnswers;
            connection.send(call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                                  QStringLiteral("the stand-in refuses")));
            return;
        }
        // Granted before any reply goes out, so a test can see a grant as active while its answer
        // is still held or delayed.
        c.active.insert(cookie);
        const QDBusMessage reply = call.createReply(grant);
        // Tested before the delay: a held answer ignores answerDelayMs and waits for letGo(),
        // which also does the counting.
        if (modes[s] == Mode::Held) {
            heldAnswers.emplace_back(s, reply);
        } else if (answerDelayMs <= 0) {
            ++c.inhibitAnswers;
            connection.send(reply);
        } else {
            // With this object as the context, the timer's function runs on the object's thread.
            // It runs after handleMessage() has returned and given up its lock, so it must take
            // the mutex itself before touching the counts.
            QTimer::singleShot(answerDelayMs, this, [this, s, connection, reply] {
                std::lock_guard lock(mutex);
                ++counts[s].inhibitAnswers;
                connection.send(reply);
            });
        }
    }

    // Called with the mutex held. An empty cookie means a portal path that names no open request.
    // A release that matches nothing still gets a normal empty reply and shows up only in the
    // counts: releasing 42 twice gives two uninhibits and one unknown cookie.
    void answerRelease(Service s, const QDBusMessage &call, std::optional<unsigned> cookie,
                       const QDBusConnection &connection)
    {
        Counts &c = counts[s];
        ++c.uninhibits;
        if (!cookie || c.active.erase(*cookie) == 0)
            ++c.unknownCookies;
        connection.send(call.createReply());
    }

    // Holds the mutex for the whole call, which the two answer methods rely on. A call is
    // recognised by interface, member and number of arguments; the object path matters only for
    // Close. Returning false tells QtDBus that the call was not handled, as happens with an
    // unknown member, a wrong argument count or a call that names no interface.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        std::lock_guard lock(mutex);
        const QList<QVariant> args = message.arguments();
        const QString interface = message.interface(), member = message.member();
        if (interface == QLatin1String("org.freedesktop.ScreenSaver")) {
            Counts &c = counts[ScreenSaver];
            if (member == QLatin1String("Inhibit") && args.size() == 2) {
                c.lastApplication = args[0].toString();
                c.lastReason = args[1].toString();
                const unsigned cookie = ++nextCookie;
                answerInhibit(ScreenSaver, message, QVariant::fromValue(uint(cookie)), cookie, connection);
                return true;
            }
            if (member == QLatin1String("UnInhibit") && args.size() == 1) {
                answerRelease(ScreenSaver, message, args[0].toUInt(), connection);
                return true;
            }
        } else if (interface == QLatin1String("org.gnome.SessionManager")) {
            Counts &c = counts[GnomeSession];
            if (member == QLatin1String("Inhibit") && args.size() == 4) {
                c.lastApplication = args[0].toString();
                c.lastWindowId = args[1].toUInt();
                c.lastReason = args[2].toString();
                c.lastFlags = args[3].toUInt();
                const unsigned cookie = ++nextCookie;
                answerInhibit(GnomeSession, message, QVariant::fromValue(uint(cookie)), cookie, connection);
                return true;
            }
            if (member == QLatin1String("Uninhibit") && args.size() == 1) {
                answerRelease(GnomeSession, message, args[0].toUInt(), connection);
                return true;
            }
        } else if (interface == QLatin1String("org.freedesktop.portal.Inhibit")) {
            Counts &c = counts[Portal];
            if (member == QLatin1String("Inhibit") && args.size() == 3) {
                c.lastWindow = args[0].toString();
                c.lastFlags = args[1].toUInt();
                const QVariantMap options = mapOf(args[2]);
                c.lastReason = options.value(QStringLiteral("reason")).toString();
                // As the portal makes it: the sender's unique name and the
                // caller's token.
                QString sender = message.service().mid(1);
                // An object path may not contain dots, so a caller with the unique name ":1.42"
                // becomes "1_42". With the token "abc" its handle ends in "/request/1_42/abc".
                sender.replace(QLatin1Char('.'), QLatin1Char('_'));
                const QString token = options.value(QStringLiteral("handle_token")).toString();
                // Without a token the handle is named after the number this request is about to
                // get: the first request is number 1 and ends in "t1".
                const QString path = PortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') +
                                     (token.isEmpty() ? QStringLiteral("t%1").arg(nextRequest + 1) : token);
                const unsigned number = ++nextRequest;
                requests[path] = number;
                answerInhibit(Portal, message, QVariant::fromValue(QDBusObjectPath(path)), number, connection);
                return true;
            }
        } else if (interface == QLatin1String("org.freedesktop.portal.Request")) {
            if (member == QLatin1String("Close")) {
                // Close carries no argument, so the request is found by the path it was sent to.
                // The entry is erased at once, which makes a second Close on the same path an
                // unknown one.
                const auto it = requests.find(message.path());
                std::optional<unsigned> number;
                if (it != requests.end()) {
                    number = it->second;
                    requests.erase(it);
                }
                answerRelease(Portal, message, number, connection);
                return true;
            }
        }
        return false;
    }
};

ScreenSaverStandIn::ScreenSaverStandIn(bool serve, int inhibitAnswerDelayMs)
{
    Offer offer;
    offer.screenSaver = serve ? Mode::Answers : Mode::Absent;
    offer.answerDelayMs = inhibitAnswerDelayMs;
    start(offer);
}

ScreenSaverStandIn::ScreenSaverStandIn(const Offer &offer)
{
    start(offer);
}

// Each failing step sets m_error and returns with m_address empty, which is how a caller learns of
// the failure. The accessors and the destructor must therefore cope with a start that ended at any
// of these points.
void ScreenSaverStandIn::start(const Offer &offer)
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
    // Closing writes out what QFile still buffers; the daemon must find the whole configuration
    // when it starts.
    f.close();
    // The daemon picks the socket's name inside the folder itself, so its address is known only
    // from what it prints. Without forking it stays the direct child of m_daemon, which the
    // destructor needs in order to end it.
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                   QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!m_daemon.waitForStarted(10000)) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
        return;
    }
    QDeadlineTimer guard(20000);
    // Ends on a full line, on the time limit or when the daemon exits; in the last two cases an
    // empty line is caught below.
    while (!m_daemon.canReadLine() && !guard.hasExpired() && m_daemon.state() == QProcess::Running)
        m_daemon.waitForReadyRead(int(guard.remainingTime()));
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon printed no address");
        return;
    }
    // The order must follow the Service enum, as must that of the names below, because both are
    // indexed by it.
    const std::array<Mode, ServiceCount> modes{offer.portal, offer.screenSaver, offer.gnome};
    // With nothing to offer the bus runs alone: the address is valid, while m_services stays null
    // and the counts read as zero.
    if (std::all_of(modes.begin(), modes.end(), [](Mode m) { return m == Mode::Absent; }))
        return;
    m_thread.start();
    m_services = new Services;
    m_services->modes = modes;
    m_services->answerDelayMs = offer.answerDelayMs;
    // QtDBus keeps connections by name for the whole process, and this name is fixed, so two
    // objects offering services must not be alive at once in one program. Being set also tells the
    // destructor that there is a connection to close.
    m_serviceConnection = QStringLiteral("idle-services-stand-in");
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, m_serviceConnection);
    const std::pair<QString, QString> names[ServiceCount] = {
        {QStringLiteral("org.freedesktop.portal.Desktop"), PortalPath},
        {QStringLiteral("org.freedesktop.ScreenSaver"), ScreenSaverPath},
        {QStringLiteral("org.gnome.SessionManager"), GnomePath},
    };
    for (int s = 0; s < ServiceCount; ++s) {
        if (modes[s] == Mode::Absent)
            continue;
        // The portal's request objects live under its path.
        const auto options = s == Portal ? QDBusConnection::SubPath : QDBusConnection::SingleNode;
        // The object goes first, so whoever sees the name appear finds something answering behind
        // it.
        if (!bus.registerVirtualObject(names[s].second, m_services, options) || !bus.registerService(names[s].first)) {
            m_error = QStringLiteral("the stand-in could not take its name: ") + bus.lastError().message();
            // The bus is running, but an empty address marks the start as failed. The destructor
            // still finds the connection, by its name.
            m_address.clear();
            return;
        }
    }
    // Registered first: the connection gives the object a helper child (for
    // its sub-paths), which goes with it.
    m_services->moveToThread(&m_thread);
}

// The order matters: once the connection is closed no new calls come in, and once the thread has
// ended nothing can still be using the object, so it can be deleted from here. After a start that
// failed early, the steps for things never made do nothing.
ScreenSaverStandIn::~ScreenSaverStandIn()
{
    if (!m_serviceConnection.isEmpty()) {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, m_serviceConnection);
        for (const QString &path : {PortalPath, ScreenSaverPath, GnomePath})
            bus.unregisterObject(path, QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(m_serviceConnection);
    }
    m_thread.quit();
    m_thread.wait();
    delete m_services;
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        m_daemon.waitForFinished(10000);
    }
}

// Returns a copy made under the lock, so the numbers of one service belong to the same moment.
ScreenSaverStandIn::Counts ScreenSaverStandIn::counts(Service service) const
{
    if (!m_services)
        return {};
    std::lock_guard lock(m_services->mutex);
    return m_services->counts[service];
}

// Locks anew for each service through counts(), so the sum is not a single snapshot while calls
// are still coming in. The mutex must not be held here, as it cannot be locked twice by one
// thread.
int ScreenSaverStandIn::inhibitsEverywhere() const
{
    int n = 0;
    for (int s = 0; s < ServiceCount; ++s)
        n += counts(Service(s)).inhibits;
    return n;
}

bool ScreenSaverStandIn::anyActive() const
{
    for (int s = 0; s < ServiceCount; ++s)
        if (!counts(Service(s)).active.empty())
            return true;
    return false;
}

int ScreenSaverStandIn::held() const
{
    if (!m_services)
        return 0;
    std::lock_guard lock(m_services->mutex);
    return int(m_services->heldAnswers.size());
}

// Leaves the mode as it is, so an Inhibit that comes later is held again until the next call. The
// grants themselves were made when the calls came in.
void ScreenSaverStandIn::letGo()
{
    if (!m_services)
        return;
    // The name is already in use, so this gives back the services' open connection. The replies
    // have to leave through it, since the callers expect them from the connection they called.
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, m_serviceConnection);
    std::lock_guard lock(m_services->mutex);
    for (const auto &[service, reply] : m_services->heldAnswers) {
        ++m_services->counts[service].inhibitAnswers;
        bus.send(reply);
    }
    m_services->heldAnswers.clear();
}

// The name must not be in use in this process, or the existing connection is returned instead.
// Closing it is up to the caller; the destructor closes only the services' own.
QDBusConnection ScreenSaverStandIn::connect(const QString &name) const
{
    return QDBusConnection::connectToBus(m_address, name);
}

// Tests the condition before the time limit, so one that already holds succeeds without a turn of
// the loop.
bool ScreenSaverStandIn::waitFor(const std::function<bool(const Counts &)> &done, int guardMs) const
{
    QDeadlineTimer guard(guardMs);
    while (!done(counts())) {
        if (guard.hasExpired())
            return false;
        // A short turn of the event loop (answers to the client arrive there).
        QEventLoop turn;
        // The counts change on another thread without waking this loop, so it is left every 5 ms
        // to look at them again.
        QTimer::singleShot(5, &turn, &QEventLoop::quit);
        turn.exec();
    }
    return true;
}

} // namespace orb::test
