// A show session on a program clock driven by hand: it makes a window and a
// host for every effect, launches the command line's effect, keeps the
// desktop session from blanking while a window is shown (a stand-in screen
// saver on a private bus), and shuts down in order: the windows still shown
// report their frames and give their requests back, the workers stop, and
// nothing of the scenes is left alive. Closing the control window, a signal
// and the time limit all end the run. Draws with OpenGL (test.sh runs it
// under xvfb-run).
#include "app/ListStatusStrip.h"
#include "app/PhotoScan.h"
#include "app/ShowSession.h"
#include "effects/Effects.h"
#include "platform/clock/ProgramClock.h"
#include "platform/scene/LiveObjects.h"
#include "tests/support/PhotoFiles.h"
#include "tests/support/ScreenSaverStandIn.h"
#include "tests/support/SessionByHand.h"
#include "tests/support/TurnUntil.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace orb;
using orb::test::ScreenSaverStandIn;
using orb::test::turnUntil;
using Counts = ScreenSaverStandIn::Counts;

namespace {

// A folder of a few small photos.
class Photos {
public:
    Photos()
    {
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
            test::writeJpeg(QDir(m_dir.path()), QString::fromLatin1(name), 64, 48);
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

int formOf(const char *name)
{
    const EffectInfo *e = FindEffect(QLatin1String(name));
    return e ? e->form : 0;
}

void pressEsc(EffectHost &host)
{
    static_cast<ViewInput &>(host).KeyDown(27, QChar(27), Qt::NoModifier);
}

} // namespace

TEST(ShowSession, LaunchesAnEffectClosesItAndShutsDownWithNothingLeft)
{
    const int spiral = formOf("spiral");
    ASSERT_NE(spiral, 0);
    Photos photos;
    ScreenSaverStandIn bus;
    ASSERT_FALSE(bus.address().isEmpty()) << qPrintable(bus.error());
    QDBusConnection client = bus.connect(QStringLiteral("show-session"));

    // Shut down by hand after the event loop, as the program does, or only
    // destroyed (a run that ends early): the same order either way.
    for (const bool byHand : {true, false}) {
        SCOPED_TRACE(byHand ? "shut down" : "destroyed only");
        programClock().reset();
        const std::size_t componentsBefore = LiveComponents();
        const int inhibitsBefore = bus.counts().inhibits;
        QStringList frameLines;
        int quits = 0;
        {
            ShowSession::Options options = orb::test::sessionByHand();
            options.frameStats = [&frameLines](const QString &line) { frameLines << line; };
            ShowSession session(options);
            QObject::connect(&session, &ShowSession::quitRequested, [&quits] { ++quits; });
            EXPECT_EQ(Form1, &session.control());
            ASSERT_EQ(session.hosts().size(), Effects().size());
            session.inhibitIdle(client);
            EXPECT_FALSE(session.anyEffectShown()) << "the clock's driver may sleep";

            session.start(photos.path(), spiral, false);
            EXPECT_FALSE(session.control().isVisible());
            EffectWindow *window = session.control().EffectWindowOf(spiral);
            EffectHost *host = session.hostOf(spiral);
            ASSERT_NE(window, nullptr);
            ASSERT_NE(host, nullptr);
            ASSERT_TRUE(turnUntil([&] { return window->Visible(); }));
            EXPECT_TRUE(host->view()->isVisible());
            EXPECT_TRUE(session.anyEffectShown()) << "the clock's driver ticks";
            ASSERT_TRUE(bus.waitFor([&](const Counts &c) { return c.inhibits == inhibitsBefore + 1; }));

            // Program time by hand: the show plays and the view draws.
            programClock().advance(3000);
            session.repaintShown();
            const std::uint64_t before = host->view()->renderStats().frames;
            EXPECT_FALSE(host->view()->grabFramebuffer().isNull());
            EXPECT_GT(host->view()->renderStats().frames, before);

            // Esc closes it: its frame line, its request given back; a closed
            // effect window is no end of the show.
            pressEsc(*host);
            EXPECT_FALSE(window->Visible());
            EXPECT_FALSE(session.anyEffectShown());
            ASSERT_EQ(frameLines.size(), 1);
            EXPECT_TRUE(frameLines[0].contains(QStringLiteral("effect=spiral"))) << qPrintable(frameLines[0]);
            ASSERT_TRUE(bus.waitFor([](const Counts &c) { return c.active.empty(); }));
            EXPECT_EQ(quits, 0);

            // Launched again, and still shown when the run ends.
            session.control().Launch(spiral);
            ASSERT_TRUE(window->Visible());
            ASSERT_TRUE(bus.waitFor([&](const Counts &c) { return c.inhibits == inhibitsBefore + 2; }));
            programClock().advance(1000);
            session.quit();
            EXPECT_EQ(quits, 1);
            EXPECT_FALSE(session.control().Scanning());
            if (byHand) {
                ASSERT_TRUE(session.shutDown());
                EXPECT_EQ(Form1, nullptr);
                EXPECT_TRUE(session.hosts().empty());
                EXPECT_EQ(frameLines.size(), 2);
            }
        }
        // The window still shown reported and gave its request back; its scene
        // went with it.
        EXPECT_EQ(Form1, nullptr);
        EXPECT_EQ(frameLines.size(), 2);
        ASSERT_TRUE(bus.waitFor([&](const Counts &c) { return c.active.empty(); }));
        const Counts c = bus.counts();
        EXPECT_EQ(c.inhibits, inhibitsBefore + 2);
        EXPECT_EQ(c.uninhibits, c.inhibits);
        EXPECT_EQ(c.unknownCookies, 0);
        EXPECT_EQ(LiveComponents(), componentsBefore);
        ASSERT_TRUE(turnUntil([] { return PhotoScan::ThreadsRunning() == 0; }));
    }
}

TEST(ShowSession, TheIdleRequestNamesTheShownWindowOnX11)
{
    // The portal is told "x11:<id>", GNOME's session manager the id itself
    // (on another platform: no window).
    const int spiral = formOf("spiral");
    ASSERT_NE(spiral, 0);
    Photos photos;
    using Mode = ScreenSaverStandIn::Mode;
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    const std::pair<ScreenSaverStandIn::Service, ScreenSaverStandIn::Offer> routes[] = {
        {ScreenSaverStandIn::Portal, {Mode::Answers, Mode::Answers, Mode::Answers}},
        {ScreenSaverStandIn::GnomeSession, {Mode::Absent, Mode::Fails, Mode::Answers}},
    };
    for (const auto &[service, offer] : routes) {
        SCOPED_TRACE(int(service));
        ScreenSaverStandIn bus(offer);
        ASSERT_FALSE(bus.address().isEmpty()) << qPrintable(bus.error());
        programClock().reset();
        ShowSession session(orb::test::sessionByHand());
        session.inhibitIdle(bus.connect(QStringLiteral("named-window-%1").arg(int(service))));
        session.start(photos.path(), spiral, false);
        EffectHost *host = session.hostOf(spiral);
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(turnUntil([&] { return bus.counts(service).active.size() == 1; }));
        const quint32 id = x11 ? quint32(host->view()->winId()) : 0;
        const Counts c = bus.counts(service);
        if (service == ScreenSaverStandIn::Portal)
            EXPECT_EQ(c.lastWindow, x11 ? QStringLiteral("x11:%1").arg(id, 0, 16) : QString());
        else
            EXPECT_EQ(c.lastWindowId, id);
        pressEsc(*host);
        ASSERT_TRUE(turnUntil([&] { return bus.counts(service).active.empty(); }));
        session.quit();
        ASSERT_TRUE(session.shutDown());
        EXPECT_EQ(bus.counts(service).unknownCookies, 0);
        EXPECT_EQ(bus.inhibitsEverywhere(), service == ScreenSaverStandIn::Portal ? 1 : 2);
        ASSERT_TRUE(turnUntil([] { return PhotoScan::ThreadsRunning() == 0; }));
    }
}

TEST(ShowSession, OnlyTheShownEffectHoldsGraphicsAndShownAgainItIsDrawnNotBlack)
{
    // The control window up and no effect shown: no effect window holds a
    // platform window or anything of OpenGL, however long the run idles. Each
    // showing makes what it draws with and closing gives it all back while the
    // scene stays; shown again, the screen shows its frames, not black.
    const int spiral = formOf("spiral");
    ASSERT_NE(spiral, 0);
    Photos photos;
    programClock().reset();
    ShowSession session(orb::test::sessionByHand());
    session.start(photos.path(), 0, true);
    ASSERT_TRUE(session.control().isVisible());
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    for (const std::unique_ptr<EffectHost> &host : session.hosts()) {
        EXPECT_EQ(host->view()->handle(), nullptr);
        EXPECT_FALSE(host->view()->holdsGraphics());
    }
    EffectWindow *window = session.control().EffectWindowOf(spiral);
    EffectView *view = session.hostOf(spiral)->view();
    ASSERT_NE(window, nullptr);
    for (int launch = 0; launch < 2; ++launch) {
        SCOPED_TRACE(launch);
        session.control().LaunchWhenLoaded(spiral);
        ASSERT_TRUE(turnUntil([&] { return window->Visible() && view->isExposed(); }));
        EXPECT_TRUE(view->holdsGraphics());
        const std::uint64_t before = view->renderStats().frames;
        programClock().advance(3000);
        session.repaintShown();
        ASSERT_TRUE(turnUntil([&] { return view->renderStats().frames > before; }));
        const QImage onScreen = view->screen()->grabWindow(view->winId()).toImage();
        ASSERT_FALSE(onScreen.isNull());
        int lit = 0, samples = 0;
        for (int y = 0; y < onScreen.height(); y += 16)
            for (int x = 0; x < onScreen.width(); x += 16, ++samples)
                lit += (onScreen.pixel(x, y) & 0xFFFFFF) != 0;
        EXPECT_GT(lit, samples / 10) << "of " << samples << " pixels";

        pressEsc(*session.hostOf(spiral));
        EXPECT_FALSE(window->Visible());
        EXPECT_FALSE(view->holdsGraphics());
        EXPECT_EQ(view->handle(), nullptr);
        for (const std::unique_ptr<EffectHost> &host : session.hosts())
            EXPECT_FALSE(host->view()->holdsGraphics());
    }
    EXPECT_TRUE(session.shutDown());
}

TEST(ShowSession, TheControlWindowASignalAndTheTimeLimitEndTheRun)
{
    enum How { CloseControl, Sigterm, TimeLimit };
    const std::pair<const char *, How> hows[] = {
        {"the control window closed", CloseControl}, {"SIGTERM", Sigterm}, {"--quit-after", TimeLimit}};
    for (const auto &[name, how] : hows) {
        SCOPED_TRACE(name);
        programClock().reset();
        ShowSession::Options options = orb::test::sessionByHand();
        ShowSession session(options);
        int quits = 0;
        QObject::connect(&session, &ShowSession::quitRequested, [&quits] { ++quits; });
        session.quitOnSignals();
        session.start(QString(), 0, true);
        ASSERT_TRUE(session.control().isVisible());
        switch (how) {
        case CloseControl: session.control().close(); break;
        case Sigterm: std::raise(SIGTERM); break;
        case TimeLimit: session.quitAfter(0.01); break;
        }
        ASSERT_TRUE(turnUntil([&] { return quits > 0; }));
        EXPECT_EQ(quits, 1);
        // Only a signal is told on, for the program to end by it.
        EXPECT_EQ(session.endSignal(), how == Sigterm ? SIGTERM : 0);
        EXPECT_TRUE(session.shutDown());
    }
}

TEST(ShowSession, TheCommandLinesChoicesReachEveryWindow)
{
    const struct {
        const char *what;
        bool syncDecode, fullQuality, errorsToCaller;
    } cases[] = {
        {"defaults", false, false, false},
        {"--sync-decode", true, false, false},
        {"--full-quality", false, true, false},
        {"errors told to the caller (no message box)", false, false, true},
    };
    QTemporaryDir dir;
    const QString missing = QDir(dir.path()).filePath(QStringLiteral("not-there"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        programClock().reset();
        ShowSession::Options options = orb::test::sessionByHand();
        options.syncDecode = c.syncDecode;
        options.fullQuality = c.fullQuality;
        QStringList errors;
        if (c.errorsToCaller)
            options.errorReport = [&errors](QWidget *, const QString &text) { errors << text; };
        ShowSession session(options);
        EXPECT_EQ(dynamic_cast<SyncPhotoSource *>(&session.photos()) != nullptr, c.syncDecode);
        for (const std::unique_ptr<EffectHost> &host : session.hosts())
            EXPECT_EQ(host->view()->adaptiveQuality(), !c.fullQuality);
        for (const EffectInfo &e : Effects())
            EXPECT_NE(session.control().EffectWindowOf(e.form), nullptr) << e.name;
        if (c.errorsToCaller) {
            session.start(missing, 0, false);
            ASSERT_TRUE(turnUntil([&] { return !errors.isEmpty(); }));
            EXPECT_TRUE(errors[0].contains(QStringLiteral("not-there"))) << qPrintable(errors[0]);
        }
        EXPECT_TRUE(session.shutDown());
    }
}

// --all-types reaches the control window's box, and the photos the show's
// source skips reach the line under the photo list, whichever source decodes.
TEST(ShowSession, AllTypesAndTheShowsSkippedPhotosReachTheControlWindow)
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    orb::test::writeJpeg(folder, QStringLiteral("good.jpg"), 64, 48);
    const QString bad = orb::test::writeBytes(folder, QStringLiteral("bad.png"), "not a photo");
    for (const bool syncDecode : {true, false}) {
        SCOPED_TRACE(syncDecode ? "decoded when shown" : "decoded ahead");
        programClock().reset();
        ShowSession::Options options = orb::test::sessionByHand();
        options.syncDecode = syncDecode;
        options.allPhotoTypes = true;
        ShowSession session(options);
        TForm1 &control = session.control();
        EXPECT_TRUE(control.cbAllTypes->isChecked());
        session.start(dir.path(), 0, false);
        ASSERT_TRUE(turnUntil([&] { return !control.Scanning(); }));
        EXPECT_EQ(control.PhotoCount(), 2);
        EXPECT_EQ(control.ScanStrip->text().replace(QChar(0x00A0), QLatin1Char(' ')), QStringLiteral("2 photos"));

        EXPECT_FALSE(session.photos().Load(bad, PhotoFit::height(100)).ok());
        control.RefreshFoundLine();
        EXPECT_EQ(control.ScanStrip->text().replace(QChar(0x00A0), QLatin1Char(' ')),
                  QStringLiteral("2 photos \u00B7 1 skipped"));
        EXPECT_TRUE(control.ScanStrip->toolTip().contains(bad)) << qPrintable(control.ScanStrip->toolTip());
        EXPECT_TRUE(session.shutDown());
    }
}

namespace {

void pressKey(EffectHost &host, int key)
{
    static_cast<ViewInput &>(host).KeyDown(key, QChar(key), Qt::NoModifier);
}

// Where every object of the window's scene stands: positions, turns and
// opacities, in tree order.
std::vector<float> sceneValues(EffectWindow &window)
{
    std::vector<float> values;
    ForEachInTree(window.Viewport3D1, [&values](TFmxObject *o) {
        if (auto *c = dynamic_cast<TControl3D *>(o))
            for (const double v :
                 {double(c->Position.X), double(c->Position.Y), double(c->Position.Z), double(c->RotationAngle.X()),
                  double(c->RotationAngle.Y()), double(c->RotationAngle.Z()), double(c->Opacity)})
                values.push_back(float(v));
    });
    return values;
}

// The colour in the middle of the pause mark's left bar.
QRgb markPixel(EffectView &view, const QImage &frame)
{
    const qreal dpr = view.devicePixelRatio();
    const QRect mark = PauseMark::place(frame.size(), dpr);
    return frame.pixel(mark.x() + int(13 * dpr), mark.y() + int(20 * dpr)) & 0xFFFFFF;
}

} // namespace

TEST(ShowSession, SpaceOrPPausesTheShowAndResumesItWhereItStood)
{
    const int spiral = formOf("spiral");
    ASSERT_NE(spiral, 0);
    Photos photos;
    programClock().reset();
    ShowSession::Options options = orb::test::sessionByHand();
    options.fullQuality = true; // the same scene draws the same frame
    ShowSession session(options);
    session.start(photos.path(), spiral, false);
    EffectWindow *window = session.control().EffectWindowOf(spiral);
    EffectHost *host = session.hostOf(spiral);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(turnUntil([&] { return window->Visible(); }));
    EffectView *view = host->view();
    qint64 wallMs = 0; // the mark fades on this
    view->setMarkClock([&wallMs] { return wallMs; });

    for (const int key : {int(Qt::Key_Space), int(Qt::Key_P)}) {
        SCOPED_TRACE(key);
        programClock().advance(2000);
        session.repaintShown();
        view->grabFramebuffer();
        const QImage unmarked = view->grabFramebuffer();
        ASSERT_FALSE(unmarked.isNull());
        const double at = programClock().nowMs();
        const std::int64_t frames = programClock().frameCount();
        const std::vector<float> values = sceneValues(*window);

        pressKey(*host, key);
        EXPECT_TRUE(host->paused());
        EXPECT_TRUE(programClock().isPaused());
        EXPECT_EQ(view->pauseMarkOpacity(), 1);
        const QImage marked = view->grabFramebuffer();
        EXPECT_GT(qGray(markPixel(*view, marked)), 200) << "the mark is white";
        EXPECT_NE(markPixel(*view, marked), markPixel(*view, unmarked));

        // Held: however long, no frame, timer or animation moves.
        for (int tick = 0; tick < 300; ++tick) {
            programClock().advance(1000.0 / ProgramClock::FramesPerSecond);
            session.repaintShown();
        }
        EXPECT_DOUBLE_EQ(programClock().nowMs(), at);
        EXPECT_EQ(programClock().frameCount(), frames);
        EXPECT_EQ(sceneValues(*window), values);

        // The mark stays 2 s of wall time, fades, and is gone.
        wallMs += PauseMark::HoldMs;
        view->stepPauseMark();
        EXPECT_EQ(view->pauseMarkOpacity(), 1);
        wallMs += PauseMark::FadeMs / 2;
        view->stepPauseMark();
        EXPECT_GT(view->pauseMarkOpacity(), 0);
        EXPECT_LT(view->pauseMarkOpacity(), 1);
        wallMs += PauseMark::FadeMs;
        view->stepPauseMark();
        EXPECT_EQ(view->pauseMarkOpacity(), 0);
        const QImage faded = view->grabFramebuffer();
        EXPECT_EQ(markPixel(*view, faded), markPixel(*view, unmarked)) << "the frame as it stood";
        EXPECT_EQ(sceneValues(*window), values);

        // Resumed by the same key: one frame on from where it stood.
        pressKey(*host, key);
        EXPECT_FALSE(host->paused());
        EXPECT_FALSE(programClock().isPaused());
        programClock().advanceFrames(1);
        EXPECT_EQ(programClock().frameCount(), frames + 1);
        EXPECT_NEAR(programClock().nowMs(), at + 1000.0 / ProgramClock::FramesPerSecond, 1.0);
        EXPECT_NE(sceneValues(*window), values) << "the spiral's camera travels on";
    }

    // Esc while paused closes the window, and the show is paused no more: the
    // next launch plays.
    pressKey(*host, Qt::Key_Space);
    ASSERT_TRUE(programClock().isPaused());
    pressEsc(*host);
    EXPECT_FALSE(window->Visible());
    EXPECT_FALSE(host->paused());
    EXPECT_FALSE(programClock().isPaused());
    EXPECT_EQ(view->pauseMarkOpacity(), 0);
    session.control().Launch(spiral);
    ASSERT_TRUE(window->Visible());
    const double before = programClock().nowMs();
    programClock().advance(1000);
    EXPECT_DOUBLE_EQ(programClock().nowMs(), before + 1000);
    EXPECT_TRUE(session.shutDown());
}

TEST(ShowSession, AHostThatIsNotPausableTakesNoPauseKey)
{
    const int spiral = formOf("spiral");
    Photos photos;
    programClock().reset();
    ShowSession session(orb::test::sessionByHand());
    session.start(photos.path(), spiral, false);
    EffectWindow *window = session.control().EffectWindowOf(spiral);
    ASSERT_TRUE(turnUntil([&] { return window->Visible(); }));
    EffectHost *host = session.hostOf(spiral);
    host->setPausable(false);
    for (const int key : {int(Qt::Key_Space), int(Qt::Key_P)}) {
        pressKey(*host, key);
        EXPECT_FALSE(host->paused());
        EXPECT_FALSE(programClock().isPaused());
        EXPECT_TRUE(window->Visible());
    }
    EXPECT_TRUE(session.shutDown());
}
