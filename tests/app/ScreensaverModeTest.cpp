// Screensaver mode on a program clock driven by hand: no control window, the
// first effect (--effect's, or one the cycle picks) plays, another takes its
// place every period, and the run ends when the effect window hides (Esc in a
// window of our own) or the window handed over goes, but never when the cycle
// closes one effect for the next. After the end no turn comes. A window
// handed over that cannot be used is told before anything opens. Draws with
// OpenGL (test.sh runs it under xvfb-run).
#include "app/ScreensaverMode.h"
#include "app/ShowSession.h"
#include "effects/Effects.h"
#include "platform/clock/ProgramClock.h"
#include "platform/desktop/ForeignWindow.h"
#include "platform/render/EffectView.h"
#include "tests/support/PhotoFiles.h"
#include "tests/support/SessionByHand.h"
#include "tests/support/TurnUntil.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

using namespace orb;
using orb::test::turnUntil;

namespace {

StartOptions saverStart(const QString &folder, const char *effect, std::optional<double> cycleMinutes)
{
    StartOptions start;
    start.screensaver = true;
    start.folder = folder;
    start.effect = effect ? FindEffect(QLatin1String(effect)) : nullptr;
    start.cycleMinutes = cycleMinutes;
    return start;
}

bool shown(ShowSession &session, int form)
{
    EffectWindow *w = session.control().EffectWindowOf(form);
    return w && w->Visible() && session.hostOf(form)->view()->isVisible();
}

int shownCount(ShowSession &session)
{
    int n = 0;
    for (const EffectInfo &e : Effects())
        n += shown(session, e.form) ? 1 : 0;
    return n;
}

} // namespace

TEST(ScreensaverMode, CyclesEffectsOnTheProgramClockAndQuitsWhenItsWindowHides)
{
    QTemporaryDir photos;
    ASSERT_TRUE(photos.isValid());
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        test::writeJpeg(QDir(photos.path()), QString::fromLatin1(name), 64, 48);
    const int spiral = FindEffect(QStringLiteral("spiral"))->form;
    const int side = FindEffect(QStringLiteral("side"))->form;

    const double minutes = 0.01; // a turn every 600 ms of program time
    const int period = 600;
    const struct {
        const char *what;
        const char *effect;
        std::optional<double> cycle;
    } cases[] = {
        {"the cycle picks the first", nullptr, minutes},
        {"--effect first, then turns", "spiral", minutes},
        {"one effect, no cycle", "spiral", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        programClock().reset();
        QString error;
        std::unique_ptr<ScreensaverMode> mode =
            ScreensaverMode::open(saverStart(photos.path(), c.effect, c.cycle), QString(), &error);
        ASSERT_NE(mode, nullptr) << qPrintable(error);
        EXPECT_EQ(mode->window(), nullptr); // nothing handed over: a window of our own

        ShowSession::Options options = orb::test::sessionByHand();
        ShowSession session(options);
        int quits = 0;
        QObject::connect(&session, &ShowSession::quitRequested, [&quits] { ++quits; });
        mode->play(session);
        EXPECT_EQ(mode->cycle() != nullptr, c.cycle.has_value());
        int current = mode->cycle() ? mode->cycle()->current() : spiral;
        if (c.effect) {
            EXPECT_EQ(current, spiral);
        }
        ASSERT_NE(current, 0);
        ASSERT_TRUE(turnUntil([&] { return shown(session, current); }));
        EXPECT_FALSE(session.control().isVisible());

        if (mode->cycle()) {
            for (int turn = 0; turn < 3; ++turn) {
                SCOPED_TRACE(turn);
                programClock().advance(period - 1);
                EXPECT_EQ(mode->cycle()->current(), current);
                programClock().advance(1);
                const int next = mode->cycle()->current();
                EXPECT_NE(next, current);
                EXPECT_NE(next, side);
                ASSERT_TRUE(turnUntil([&] { return shown(session, next) && !shown(session, current); }));
                EXPECT_EQ(shownCount(session), 1);
                EXPECT_EQ(quits, 0) << "a turn ended the run";
                current = next;
            }
        } else {
            programClock().advance(period * 3);
            EXPECT_TRUE(shown(session, current));
        }

        // Esc in our own window hides it: the run ends.
        static_cast<ViewInput *>(session.hostOf(current))->KeyDown(27, QChar(27), Qt::NoModifier);
        EXPECT_EQ(quits, 1);
        ASSERT_TRUE(session.shutDown());
        // The cycle stopped with the session: no turn after the end.
        programClock().advance(period * 3);
        if (mode->cycle()) {
            EXPECT_EQ(mode->cycle()->current(), current);
        }
    }
}

TEST(ScreensaverMode, AWindowThatCannotBeUsedIsToldBeforeAnythingOpens)
{
    const struct {
        const char *what;
        QString windowId, variable;
        const char *told;
    } cases[] = {
        {"-window-id not a number", QStringLiteral("zzz"), QString(), "zzz"},
        {"XSCREENSAVER_WINDOW not a number", QString(), QStringLiteral("0xnope"), "0xnope"},
        {"no such window", QStringLiteral("0x1fffff0"), QString(), "window"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        StartOptions start = saverStart(QString(), nullptr, 1.0);
        start.saverWindowId = c.windowId;
        QString error;
        EXPECT_EQ(ScreensaverMode::open(start, c.variable, &error), nullptr);
        EXPECT_TRUE(error.contains(QLatin1String(c.told))) << qPrintable(error);
    }
}

TEST(ScreensaverMode, DrawsIntoTheWindowHandedOverAndEndsWhenItGoes)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
    QTemporaryDir photos;
    test::writeJpeg(QDir(photos.path()), QStringLiteral("a.jpg"), 64, 48);

    // The daemon destroys its window while our windows inside it still draw:
    // they go with it, and nothing may be drawn or freed on them afterwards
    // (the software driver then writes past its buffers, and the heap breaks
    // a moment later). One round in several broke that way, so there are many.
    const struct {
        const char *what;
        std::optional<double> cycleMinutes;
    } cases[] = {
        {"one effect", std::nullopt},
        {"after a turn, the first effect's window hidden inside it", 0.01},
    };
    constexpr int Rounds = 12;
    for (const auto &c : cases) {
        for (int round = 0; round < Rounds; ++round) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(round);
            programClock().reset();

            // The daemon's window (one of ours here: any X window will do).
            auto daemonWindow = std::make_unique<QWindow>();
            daemonWindow->setGeometry(40, 30, 320, 240);
            daemonWindow->show();
            ASSERT_TRUE(turnUntil([&] { return daemonWindow->isExposed(); }));

            StartOptions start = saverStart(photos.path(), "spiral", c.cycleMinutes);
            start.saverWindowId = QStringLiteral("0x%1").arg(daemonWindow->winId(), 0, 16);
            QString error;
            std::unique_ptr<ScreensaverMode> mode = ScreensaverMode::open(start, QString(), &error);
            ASSERT_NE(mode, nullptr) << qPrintable(error);
            ASSERT_NE(mode->window(), nullptr);

            ShowSession::Options options = orb::test::sessionByHand();
            ShowSession session(options);
            int quits = 0;
            QObject::connect(&session, &ShowSession::quitRequested, [&quits] { ++quits; });
            mode->play(session);
            int current = start.effect->form;
            ASSERT_TRUE(turnUntil([&] { return shown(session, current); }));
            if (mode->cycle()) {
                programClock().advance(600);
                const int next = mode->cycle()->current();
                ASSERT_TRUE(turnUntil([&] { return shown(session, next) && !shown(session, current); }));
                EXPECT_EQ(mode->window()->holds(session.hostOf(current)->view()), true);
                current = next;
            }
            // It fills the window handed over and leaves the input to the daemon.
            EffectView *view = session.hostOf(current)->view();
            EXPECT_TRUE(view->flags().testFlag(Qt::WindowTransparentForInput));
            ASSERT_TRUE(turnUntil([&] { return view->size() == QSize(320, 240); }));
            for (const std::unique_ptr<EffectHost> &host : session.hosts())
                EXPECT_TRUE(host->view()->flags().testFlag(Qt::WindowTransparentForInput));

            EXPECT_EQ(quits, 0);
            daemonWindow->destroy();
            // Frames asked for before the event loop hears of the end find
            // the window gone, and draw nothing.
            for (int frame = 0; frame < 10; ++frame)
                EXPECT_TRUE(view->grabFramebuffer().isNull());
            ASSERT_TRUE(turnUntil([&] { return quits > 0; }));
            for (const std::unique_ptr<EffectHost> &host : session.hosts()) {
                if (mode->window()->holds(host->view())) {
                    EXPECT_TRUE(host->view()->nativeWindowIsLost());
                }
            }
            EXPECT_TRUE(view->nativeWindowIsLost());
            EXPECT_FALSE(view->holdsGraphics());
            EXPECT_TRUE(session.shutDown());
        }
    }
}
