// Orbelin on a desktop: the session kept from blanking while an effect window
// is shown (one request per shown window, given back on Esc, on a click and at
// the end, against a stand-in screen saver on a private bus), and screensaver
// mode drawing into a window another X client owns (as a screensaver daemon
// hands it over): it fills the window, follows its size, plays one show per
// window handed over, and ends at once on SIGTERM with exit code 0.
#include "app/EffectHost.h"
#include "effects/framework/EffectWindow.h"
#include "platform/desktop/SessionIdleInhibitor.h"
#include "tests/support/ScreenSaverStandIn.h"
#include "tests/support/TurnUntil.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

using namespace orb;
using orb::test::ScreenSaverStandIn;
using Counts = ScreenSaverStandIn::Counts;

using orb::test::turnUntil;

namespace {

std::unique_ptr<SessionIdleInhibitor> inhibitorOn(const QDBusConnection &bus)
{
    return std::make_unique<SessionIdleInhibitor>(bus, QStringLiteral("Orbelin"),
                                                  QStringLiteral("A photo show is playing"));
}

// A folder of a few small photos.
void writePhotos(const QString &dir, int count = 6)
{
    for (int i = 0; i < count; ++i) {
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 50 % 360, 160, 220));
        image.save(QDir(dir).filePath(QStringLiteral("photo%1.jpg").arg(i)), "JPEG", 85);
    }
}

} // namespace

// --- No blanking while a show plays ---------------------------------------------

TEST(IdleInhibit, OneRequestPerShownWindowGivenBackOnEscOnAClickAndAtTheEnd)
{
    ScreenSaverStandIn bus;
    ASSERT_FALSE(bus.address().isEmpty()) << qPrintable(bus.error());
    QDBusConnection client = bus.connect(QStringLiteral("effect-host"));

    enum End { Esc, Click, HostGoes };
    const std::pair<const char *, End> ends[] = {{"Esc", Esc}, {"a click", Click}, {"the program ends", HostGoes}};
    int round = 0;
    for (const auto &[name, end] : ends) {
        SCOPED_TRACE(name);
        ++round;
        EffectWindow window(SceneTemplate{}, nullptr);
        auto host = std::make_unique<EffectHost>(window, nullptr);
        host->setIdleInhibitor(inhibitorOn(client));
        auto *inhibitor = static_cast<SessionIdleInhibitor *>(host->idleInhibitor());

        window.Show();
        window.Show(); // launched again while shown: still one request
        ASSERT_TRUE(turnUntil([&] { return inhibitor->granted() && inhibitor->settled(); }));
        Counts c = bus.counts();
        EXPECT_EQ(c.inhibits, round);
        EXPECT_EQ(c.active.size(), 1u);

        QWindow *view = host->view();
        switch (end) {
        case Esc: {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(view, &key);
            break;
        }
        case Click: {
            const QPointF at(10, 10);
            QMouseEvent press(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(view, &press);
            break;
        }
        case HostGoes: host.reset(); break;
        }
        if (end != HostGoes) {
            EXPECT_FALSE(window.Visible());
        }
        ASSERT_TRUE(bus.waitFor([&](const Counts &c) { return c.uninhibits == round && c.active.empty(); }));
        host.reset();
        c = bus.counts();
        EXPECT_EQ(c.inhibits, round);
        EXPECT_EQ(c.uninhibits, round);
        EXPECT_EQ(c.unknownCookies, 0);
    }
}

TEST(IdleInhibit, TwoWindowsShownAskTwice)
{
    ScreenSaverStandIn bus;
    ASSERT_FALSE(bus.address().isEmpty()) << qPrintable(bus.error());
    QDBusConnection client = bus.connect(QStringLiteral("two-hosts"));
    EffectWindow first(SceneTemplate{}, nullptr), second(SceneTemplate{}, nullptr);
    EffectHost a(first, nullptr), b(second, nullptr);
    a.setIdleInhibitor(inhibitorOn(client));
    b.setIdleInhibitor(inhibitorOn(client));
    first.Show();
    second.Show();
    ASSERT_TRUE(bus.waitFor([](const Counts &c) { return c.active.size() == 2; }));
    first.FormKeyDown(27);
    ASSERT_TRUE(bus.waitFor([](const Counts &c) { return c.active.size() == 1 && c.uninhibits == 1; }));
    second.FormKeyDown(27);
    ASSERT_TRUE(bus.waitFor([](const Counts &c) { return c.active.empty() && c.uninhibits == 2; }));
    EXPECT_EQ(bus.counts().inhibits, 2);
}

namespace {

QProcess *startOrbelin(const QStringList &arguments, const QProcessEnvironment &env)
{
    auto *p = new QProcess;
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QStringLiteral(ORBELIN_BIN), arguments);
    return p;
}

QProcessEnvironment environment(const QString &busAddress = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XSCREENSAVER_WINDOW"));
    // The program saves its choices when it ends: into a folder of the tests'
    // own, never the user's, and a new one each time, so that every run
    // starts from the defaults.
    static QTemporaryDir configs;
    static int runs = 0;
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configs.filePath(QString::number(++runs)));
    if (busAddress.isEmpty())
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    else
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    return env;
}

} // namespace

TEST(IdleInhibit, TheProgramGivesItBackWhenItEnds)
{
    QTemporaryDir photos;
    writePhotos(photos.path());
    enum How { QuitAfter, Term, Int };
    const std::pair<const char *, How> hows[] = {{"--quit-after", QuitAfter}, {"SIGTERM", Term}, {"SIGINT", Int}};
    for (const auto &[name, how] : hows) {
        SCOPED_TRACE(name);
        ScreenSaverStandIn bus;
        ASSERT_FALSE(bus.address().isEmpty()) << qPrintable(bus.error());
        QStringList args = {QStringLiteral("--folder"), photos.path(), QStringLiteral("--effect"),
                            QStringLiteral("wall")};
        if (how == QuitAfter)
            args << QStringLiteral("--quit-after") << QStringLiteral("4");
        std::unique_ptr<QProcess> orbelin(startOrbelin(args, environment(bus.address())));
        ASSERT_TRUE(orbelin->waitForStarted(30000));
        // The effect is shown: the request is in.
        ASSERT_TRUE(bus.waitFor([](const Counts &c) { return c.inhibits == 1; }, 120000));
        if (how != QuitAfter)
            ::kill(pid_t(orbelin->processId()), how == Term ? SIGTERM : SIGINT);
        ASSERT_TRUE(orbelin->waitForFinished(120000));
        // After its clean-up (the request given back, below) a run that a
        // signal ended ends by that signal, as its parent expects.
        if (how == QuitAfter) {
            EXPECT_EQ(orbelin->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(orbelin->exitCode(), 0);
        } else {
            EXPECT_EQ(orbelin->exitStatus(), QProcess::CrashExit);
            EXPECT_EQ(orbelin->exitCode(), how == Term ? SIGTERM : SIGINT);
        }
        const Counts c = bus.counts();
        EXPECT_EQ(c.inhibits, 1);
        EXPECT_EQ(c.uninhibits, 1);
        EXPECT_TRUE(c.active.empty());
        EXPECT_EQ(c.lastApplication, QStringLiteral("Orbelin"));
    }
}

TEST(IdleInhibit, TheProgramEndedBySigtermGivesBackWhatThePortalOrGnomeGranted)
{
    QTemporaryDir photos;
    writePhotos(photos.path());
    using Mode = ScreenSaverStandIn::Mode;
    const std::pair<ScreenSaverStandIn::Service, ScreenSaverStandIn::Offer> routes[] = {
        {ScreenSaverStandIn::Portal, {Mode::Answers, Mode::Answers, Mode::Answers}},
        {ScreenSaverStandIn::GnomeSession, {Mode::Fails, Mode::Absent, Mode::Answers}},
    };
    for (const auto &[service, offer] : routes) {
        SCOPED_TRACE(int(service));
        ScreenSaverStandIn bus(offer);
        ASSERT_FALSE(bus.address().isEmpty()) << qPrintable(bus.error());
        std::unique_ptr<QProcess> orbelin(startOrbelin(
            {QStringLiteral("--folder"), photos.path(), QStringLiteral("--effect"), QStringLiteral("wall")},
            environment(bus.address())));
        ASSERT_TRUE(orbelin->waitForStarted(30000));
        ASSERT_TRUE(turnUntil([&] { return bus.counts(service).active.size() == 1; }, 120000));
        ::kill(pid_t(orbelin->processId()), SIGTERM);
        ASSERT_TRUE(orbelin->waitForFinished(120000));
        EXPECT_EQ(orbelin->exitCode(), SIGTERM);
        const Counts c = bus.counts(service);
        EXPECT_EQ(c.inhibits, 1);
        EXPECT_EQ(c.uninhibits, 1);
        EXPECT_TRUE(c.active.empty());
        EXPECT_EQ(c.unknownCookies, 0);
        EXPECT_FALSE(bus.anyActive());
    }
}

// --- Screensaver mode -------------------------------------------------------------

namespace {

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Another X client, owning the windows a screensaver daemon would hand over.
class Daemon {
public:
    static constexpr uint32_t Background = 0xFF00FF; // magenta: nothing of ours

    Daemon() : m_c(xcb_connect(nullptr, nullptr)) { m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data; }
    ~Daemon() { xcb_disconnect(m_c); }
    bool ok() const { return !xcb_connection_has_error(m_c); }
    // Waits until the server has carried out every request sent so far
    // (another client asks about them next).
    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    xcb_window_t makeWindow(QRect g)
    {
        const xcb_window_t id = xcb_generate_id(m_c);
        const uint32_t values[] = {Background, 1};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, id, m_screen->root, int16_t(g.x()), int16_t(g.y()),
                          uint16_t(g.width()), uint16_t(g.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          m_screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_c, id);
        sync();
        return id;
    }
    void resize(xcb_window_t id, QSize s)
    {
        const uint32_t values[] = {uint32_t(s.width()), uint32_t(s.height())};
        xcb_configure_window(m_c, id, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        sync();
    }
    void destroy(xcb_window_t id)
    {
        xcb_destroy_window(m_c, id);
        sync();
    }
    // What the screen shows in `area` (root coordinates), or null.
    QImage grab(QRect area)
    {
        xcb_get_image_reply_t *r =
            xcb_get_image_reply(m_c,
                                xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_screen->root, int16_t(area.x()),
                                              int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), ~0u),
                                nullptr);
        if (!r)
            return {};
        QImage image;
        if (xcb_get_image_data_length(r) >= area.width() * area.height() * 4)
            image = QImage(xcb_get_image_data(r), area.width(), area.height(), area.width() * 4, QImage::Format_RGB32)
                        .copy();
        std::free(r);
        return image;
    }
    // Whether something of ours covers `area`: every pixel of a coarse grid
    // over it is other than the background.
    bool drawnOver(QRect area)
    {
        const QImage image = grab(area);
        if (image.isNull())
            return false;
        bool lit = false; // not only black: drawn, not merely mapped
        auto ours = [&](int x, int y) {
            const QRgb p = image.pixel(x, y) & 0xFFFFFF;
            lit = lit || p != 0;
            return p != Background;
        };
        for (int y = 2; y < image.height(); y += std::max(1, image.height() / 8))
            for (int x = 2; x < image.width(); x += std::max(1, image.width() / 8))
                if (!ours(x, y))
                    return false;
        return ours(image.width() - 2, image.height() - 2) && lit;
    }

private:
    xcb_connection_t *m_c;
    xcb_screen_t *m_screen;
};

QString hex(xcb_window_t id)
{
    return QStringLiteral("0x%1").arg(id, 0, 16);
}

// Sends SIGTERM and gives the time until the process had ended (ms), or -1.
qint64 terminate(QProcess &p)
{
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(p.processId()), SIGTERM);
    if (!p.waitForFinished(30000))
        return -1;
    return clock.elapsed();
}

} // namespace

TEST(Screensaver, DrawsIntoTheDaemonsWindowFollowsItsSizeAndEndsOnSigterm)
{
    if (!onX11())
        GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
    Daemon daemon;
    ASSERT_TRUE(daemon.ok());
    QTemporaryDir photos;
    writePhotos(photos.path());
    const QRect first(40, 30, 320, 240);
    const xcb_window_t id = daemon.makeWindow(first);
    ASSERT_FALSE(daemon.drawnOver(first));
    // A session that would keep the screen awake by any route: a screensaver
    // never asks it to (the daemon decides when the screen blanks).
    using Mode = ScreenSaverStandIn::Mode;
    ScreenSaverStandIn bus(ScreenSaverStandIn::Offer{Mode::Answers, Mode::Answers, Mode::Answers});
    ASSERT_FALSE(bus.address().isEmpty()) << qPrintable(bus.error());

    std::unique_ptr<QProcess> orbelin(
        startOrbelin({QStringLiteral("--screensaver"), QStringLiteral("--folder"), photos.path(),
                      QStringLiteral("--effect"), QStringLiteral("wall"), QStringLiteral("-window-id"), hex(id)},
                     environment(bus.address())));
    ASSERT_TRUE(orbelin->waitForStarted(30000));
    ASSERT_TRUE(turnUntil([&] { return daemon.drawnOver(first); }, 120000)) << "the effect never drew";
    EXPECT_EQ(orbelin->state(), QProcess::Running);

    // The daemon makes its window larger (a monitor changed): the show fills it.
    const QRect larger(40, 30, 480, 300);
    daemon.resize(id, larger.size());
    ASSERT_TRUE(turnUntil([&] { return daemon.drawnOver(larger); }, 60000)) << "the show did not follow";

    const qint64 endedMs = terminate(*orbelin);
    std::printf("[ figures  ] ended %lld ms after SIGTERM\n", (long long)endedMs);
    ASSERT_GE(endedMs, 0) << "did not end";
    // Ending waits for nothing that takes seconds (a stuck decode is left
    // behind): a generous bound catches a shutdown that waits for workers,
    // without depending on how busy the machine is. The figure is printed.
    EXPECT_LT(endedMs, 5000);
    // Ended by the daemon's signal, so the daemon does not log an abnormal exit.
    EXPECT_EQ(orbelin->exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(orbelin->exitCode(), SIGTERM);
    EXPECT_EQ(bus.inhibitsEverywhere(), 0);
}

TEST(Screensaver, EachWindowHandedOverGetsAShowOfItsOwn)
{
    if (!onX11())
        GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
    Daemon daemon;
    ASSERT_TRUE(daemon.ok());
    QTemporaryDir photos;
    writePhotos(photos.path());
    // Two monitors side by side, a window on each, a module started for each
    // (-root with XSCREENSAVER_WINDOW, as xscreensaver does it; one cycles).
    const QRect monitors[] = {{0, 0, 300, 220}, {320, 0, 300, 220}};
    const QStringList choices[] = {{QStringLiteral("--effect"), QStringLiteral("spiral")},
                                   {QStringLiteral("--cycle"), QStringLiteral("1")}};
    std::vector<std::unique_ptr<QProcess>> modules;
    for (int i = 0; i < 2; ++i) {
        const xcb_window_t id = daemon.makeWindow(monitors[i]);
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("XSCREENSAVER_WINDOW"), hex(id));
        modules.emplace_back(startOrbelin(QStringList{QStringLiteral("--screensaver"), QStringLiteral("--folder"),
                                                      photos.path(), QStringLiteral("-root")} +
                                              choices[i],
                                          env));
        ASSERT_TRUE(modules.back()->waitForStarted(30000));
    }
    for (const QRect &m : monitors)
        ASSERT_TRUE(turnUntil([&] { return daemon.drawnOver(m); }, 120000)) << "a window stayed empty";
    for (auto &m : modules) {
        EXPECT_GE(terminate(*m), 0);
        EXPECT_EQ(m->exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(m->exitCode(), SIGTERM);
    }
}

TEST(Screensaver, MovesOnToAnotherEffectEveryPeriodAndEndsWithItsWindow)
{
    if (!onX11())
        GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
    Daemon daemon;
    ASSERT_TRUE(daemon.ok());
    QTemporaryDir photos;
    writePhotos(photos.path());
    const QRect area(0, 300, 320, 200);
    const xcb_window_t id = daemon.makeWindow(area);
    // A turn every 1.2 s; each effect window that closes prints its frame line.
    std::unique_ptr<QProcess> orbelin(startOrbelin(
        {QStringLiteral("--screensaver"), QStringLiteral("--folder"), photos.path(), QStringLiteral("--cycle"),
         QStringLiteral("0.02"), QStringLiteral("--frame-stats"), QStringLiteral("-window-id"), hex(id)},
        environment()));
    ASSERT_TRUE(orbelin->waitForStarted(30000));
    QStringList closed;
    ASSERT_TRUE(turnUntil(
        [&] {
            while (orbelin->canReadLine())
                // "frame-stats effect=NAME frames=..."
                closed << QString::fromUtf8(orbelin->readLine()).section(QLatin1Char(' '), 1, 1).mid(7);
            return closed.size() >= 3 || orbelin->state() != QProcess::Running;
        },
        180000));
    // Closing one effect for the next is no end of the show.
    ASSERT_EQ(orbelin->state(), QProcess::Running) << qPrintable(closed.join(' '));
    for (int i = 1; i < closed.size(); ++i)
        EXPECT_NE(closed[i], closed[i - 1]) << "the same effect twice in a row";
    EXPECT_FALSE(closed.contains(QStringLiteral("side")));
    EXPECT_FALSE(closed.contains(QString())) << qPrintable(closed.join(' '));
    ASSERT_TRUE(turnUntil([&] { return daemon.drawnOver(area); }, 60000));

    // The daemon destroys its window: the module ends.
    daemon.destroy(id);
    ASSERT_TRUE(orbelin->waitForFinished(30000));
    EXPECT_EQ(orbelin->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(orbelin->exitCode(), 0);
}

TEST(Screensaver, AWindowThatIsNotThereIsTold)
{
    if (!onX11())
        GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
    QProcess orbelin;
    orbelin.setProcessEnvironment(environment());
    orbelin.start(QStringLiteral(ORBELIN_BIN),
                  {QStringLiteral("--screensaver"), QStringLiteral("-window-id"), QStringLiteral("0x1fffff0")});
    ASSERT_TRUE(orbelin.waitForFinished(60000));
    EXPECT_EQ(orbelin.exitCode(), 2);
    EXPECT_TRUE(orbelin.readAllStandardError().contains("no window 0x1fffff0"));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
