// The desktop units: the pointer hidden over a resting show (program clock
// driven by hand), the session's screen saver asked over D-Bus (a stand-in
// service on a private bus), the quit signals, and windows of ours inside a
// window another X client owns.
#include "platform/clock/ProgramClock.h"
#include "platform/desktop/ForeignWindow.h"
#include "platform/desktop/HeapRelease.h"
#include "platform/desktop/PointerHider.h"
#include "platform/desktop/QuitSignals.h"
#include "platform/desktop/SessionIdleInhibitor.h"
#include "tests/support/ScreenSaverStandIn.h"
#include "tests/support/TurnUntil.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <xcb/xcb.h>

using namespace orb;
using orb::test::ScreenSaverStandIn;

using orb::test::turnUntil;

namespace {

// Asks Qt which platform plugin is running. The name is known only once QGuiApplication exists, so
// call this from inside a test and not from a static initialiser. The foreign window tests skip
// themselves by it, since under another plugin a Qt window id means nothing to an X server.
bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

// --- Pointer ----------------------------------------------------------------

namespace {

// One scripted action together with the state expected straight after it, so a failing row names
// the exact step. The value is read for Advance and Move alone; the other kinds pass 0 to reach
// the last field.
struct PointerStep {
    enum Kind { Advance, Move, Press, Release, Hide, Show } kind;
    int value = 0;    // ms for Advance; x for Move
    bool hiddenAfter; // the pointer is hidden after this step
};

struct PointerCase {
    const char *name;
    std::vector<PointerStep> steps;
};

// Delivers the event synchronously, so whatever watches the window has reacted by the time this
// returns and the caller can check at once. As in Qt's own events, button is the one that caused
// the event (none for a move) and held is the set down after it: a press includes its button, a
// release no longer does.
void send(QWindow &w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, pos, w.mapToGlobal(pos), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
}

} // namespace

class PointerHiderTest : public ::testing::Test {
protected:
    // Rest is measured in program time, which stands still until a test advances it, so each test
    // starts from a clock with nothing left over from the one before.
    void SetUp() override { programClock().reset(); }
};

TEST_F(PointerHiderTest, HidesAfterTwoSecondsAtRestAndComesBackWithTheMouse)
{
    using S = PointerStep;
    // The steps straddle the two second limit: 1999 ms must leave the pointer visible and 1 ms
    // more must hide it. In the second row the move to 11 comes after 1999 ms of rest, and another
    // 1999 ms still leave the pointer shown, so the count has started again from zero; had it gone
    // on, the pointer would have been hidden 1 ms into that advance.
    const std::vector<PointerCase> cases = {
        {"rest from the showing", {{S::Advance, 1999, false}, {S::Advance, 1, true}, {S::Advance, 5000, true}}},
        {"a move wakes it and the rest starts again",
         {{S::Advance, 2000, true},
          {S::Move, 10, false},
          {S::Advance, 1999, false},
          {S::Move, 11, false},
          {S::Advance, 1999, false},
          {S::Advance, 1, true}}},
        {"a report of the same place is no move",
         {{S::Move, 50, false}, {S::Advance, 2000, true}, {S::Move, 50, true}, {S::Move, 51, false}}},
        {"a held button keeps it (the side view's drag)",
         {{S::Press, 0, false},
          {S::Advance, 10000, false},
          {S::Move, 30, false},
          {S::Advance, 10000, false},
          {S::Release, 0, false},
          {S::Advance, 1999, false},
          {S::Advance, 1, true}}},
        {"a press wakes a hidden pointer", {{S::Advance, 2000, true}, {S::Press, 0, false}}},
        {"a hidden window gives it back and stops counting",
         {{S::Advance, 2000, true},
          {S::Hide, 0, false},
          {S::Advance, 5000, false},
          {S::Show, 0, false},
          {S::Advance, 2000, true}}},
    };
    for (const PointerCase &c : cases) {
        SCOPED_TRACE(c.name);
        programClock().reset();
        QWindow window;
        window.resize(200, 150);
        window.show();
        // Declared after the window so that it is destroyed first, while the window whose cursor
        // it changes still exists.
        PointerHider hider(&window);
        ASSERT_FALSE(hider.pointerHidden());
        int step = 0;
        // Starts with no button and is carried from step to step, so a Move between Press and
        // Release reports the right button as held. In the drag row that is what tells the move to
        // 30 from a free movement.
        Qt::MouseButtons held;
        for (const PointerStep &s : c.steps) {
            SCOPED_TRACE("step " + std::to_string(step++));
            switch (s.kind) {
            case S::Advance: programClock().advance(s.value); break;
            case S::Move: send(window, QEvent::MouseMove, QPointF(s.value, 20), Qt::NoButton, held); break;
            case S::Press:
                // Set before the event is sent, because a press reports its own button among those
                // held. The release below clears it first for the same reason.
                held = Qt::RightButton;
                send(window, QEvent::MouseButtonPress, QPointF(5, 5), Qt::RightButton, held);
                break;
            case S::Release:
                held = Qt::NoButton;
                send(window, QEvent::MouseButtonRelease, QPointF(5, 5), Qt::RightButton, held);
                break;
            case S::Hide: window.hide(); break;
            case S::Show: window.show(); break;
            }
            EXPECT_EQ(hider.pointerHidden(), s.hiddenAfter);
            // What the window system is told.
            EXPECT_EQ(window.cursor().shape() == Qt::BlankCursor, s.hiddenAfter);
        }
    }
}

// No release is ever sent, so the button stays down for all 24 moves. Each is followed by 3000 ms
// without movement, longer than the rest that would hide a free pointer, so a hider that counted
// from the last move alone would fail at the first one.
TEST_F(PointerHiderTest, MovesWithAButtonHeldNeverHideIt)
{
    QWindow window;
    window.resize(200, 150);
    window.show();
    PointerHider hider(&window);
    send(window, QEvent::MouseButtonPress, QPointF(5, 5), Qt::RightButton, Qt::RightButton);
    for (int x = 6; x < 30; ++x) {
        send(window, QEvent::MouseMove, QPointF(x, 5), Qt::NoButton, Qt::RightButton);
        programClock().advance(3000);
        EXPECT_FALSE(hider.pointerHidden());
    }
}

TEST_F(PointerHiderTest, GoingAwayGivesThePointerBack)
{
    QWindow window;
    window.show();
    {
        PointerHider hider(&window);
        programClock().advance(2000);
        // Makes sure the cursor really was blank before the hider goes. Without this the check
        // after the scope would also pass for a hider that had never hidden anything.
        ASSERT_EQ(window.cursor().shape(), Qt::BlankCursor);
    }
    EXPECT_NE(window.cursor().shape(), Qt::BlankCursor);
}

// --- Screen saver inhibitor ---------------------------------------------------

class InhibitorTest : public ::testing::Test {
protected:
    // The caller owns the result; the tests put it straight into a unique_ptr, as its destruction
    // is part of what they check. No window is set here, unlike in inhibitorOn further down.
    static SessionIdleInhibitor *make(const QDBusConnection &bus)
    {
        return new SessionIdleInhibitor(bus, QStringLiteral("Orbelin"), QStringLiteral("A photo show is playing"));
    }
};

// Follows two showings through one inhibitor. The first two calls are made with no turn of the
// event loop between them, so the second meets a request that has no answer yet, and the third
// meets a granted one. The service's counts are running totals, so a repeated request or release
// would still be visible at the end.
TEST_F(InhibitorTest, OneRequestStandsAtATimeAndEveryOneIsGivenBack)
{
    ScreenSaverStandIn bus;
    ASSERT_FALSE(bus.address().isEmpty()) << qPrintable(bus.error());
    std::unique_ptr<SessionIdleInhibitor> inhibitor(make(bus.connect(QStringLiteral("client-1"))));
    using C = ScreenSaverStandIn::Counts;

    inhibitor->inhibit();
    inhibitor->inhibit(); // on its way already
    ASSERT_TRUE(turnUntil([&] { return inhibitor->granted(); }));
    inhibitor->inhibit(); // standing already
    ASSERT_TRUE(turnUntil([&] { return inhibitor->settled(); }));
    C c = bus.counts();
    EXPECT_EQ(c.inhibits, 1);
    EXPECT_EQ(c.active.size(), 1u);
    EXPECT_EQ(c.lastApplication, QStringLiteral("Orbelin"));
    EXPECT_EQ(c.lastReason, QStringLiteral("A photo show is playing"));

    inhibitor->release();
    inhibitor->release();
    // This wait would also be met if the doubled release had a second call still to come. The
    // totals read after the inhibitor is gone would catch that, as uninhibits would then be 3 and
    // not 2.
    ASSERT_TRUE(bus.waitFor([](const C &c) { return c.uninhibits == 1 && c.active.empty(); }));
    ASSERT_TRUE(turnUntil([&] { return inhibitor->settled(); }));

    // A second showing asks again, with a new cookie.
    inhibitor->inhibit();
    ASSERT_TRUE(turnUntil([&] { return inhibitor->granted(); }));
    inhibitor->release();
    ASSERT_TRUE(bus.waitFor([](const C &c) { return c.uninhibits == 2 && c.active.empty(); }));
    inhibitor.reset();
    c = bus.counts();
    EXPECT_EQ(c.inhibits, 2);
    EXPECT_EQ(c.uninhibits, 2);
    EXPECT_EQ(c.unknownCookies, 0);
}

// The event loop does not turn between the two calls, so the release is made when no cookie is
// known. The inhibitor must report at once that it no longer inhibits, yet remember that it owes a
// release. No unknown cookie at the service means that the release carried the cookie really
// handed out.
TEST_F(InhibitorTest, AReleaseBeforeTheCookieArrivesIsSentWithIt)
{
    ScreenSaverStandIn bus;
    ASSERT_FALSE(bus.address().isEmpty()) << qPrintable(bus.error());
    std::unique_ptr<SessionIdleInhibitor> inhibitor(make(bus.connect(QStringLiteral("client-2"))));
    inhibitor->inhibit();
    inhibitor->release();
    EXPECT_FALSE(inhibitor->inhibiting());
    ASSERT_TRUE(bus.waitFor([](const auto &c) { return c.inhibits == 1 && c.uninhibits == 1; }));
    EXPECT_TRUE(bus.counts().active.empty());
    EXPECT_EQ(bus.counts().unknownCookies, 0);
}

TEST_F(InhibitorTest, EndingReleasesAtOnceAlsoWithTheRequestOnItsWay)
{
    // With true the cookie is in hand, and ending has only the release to send. With false the
    // request has just gone out, so ending must first get the cookie and then give it back. Both
    // must leave the service with one request and one release.
    for (bool waitForCookie : {true, false}) {
        SCOPED_TRACE(waitForCookie ? "granted" : "on its way");
        ScreenSaverStandIn bus;
        ASSERT_FALSE(bus.address().isEmpty()) << qPrintable(bus.error());
        // A connection of its own on each bus (a name stands for one connection).
        std::unique_ptr<SessionIdleInhibitor> inhibitor(
            make(bus.connect(QStringLiteral("client-3-%1").arg(waitForCookie))));
        inhibitor->inhibit();
        if (waitForCookie) {
            ASSERT_TRUE(turnUntil([&] { return inhibitor->granted(); }));
        }
        inhibitor.reset(); // waits for the answers: no turn of the event loop needed after it
        const auto c = bus.counts();
        EXPECT_EQ(c.inhibits, 1);
        EXPECT_EQ(c.uninhibits, 1);
        EXPECT_TRUE(c.active.empty());
    }
}

// Runs one slow answer against three states of the inhibitor. Still wanted, the cookie is kept:
// one active and no release until the close. Released meanwhile, it goes back on arrival: none
// active and one release. Closed meanwhile, the test skips its own wait, so the destructor is what
// meets the late answer. All three end with one request and one release.
TEST_F(InhibitorTest, ACookieThatComesLateIsNeverLost)
{
    // A session daemon that answers after a second and a half: slower than a
    // call is commonly given.
    constexpr int Late = 1500;
    enum Then { StillWanted, ReleasedMeanwhile, ClosedMeanwhile };
    const std::pair<const char *, Then> cases[] = {
        {"still wanted: kept, given back on close", StillWanted},
        {"released before it came: given back when it comes", ReleasedMeanwhile},
        {"closed before it came: the close waits for it", ClosedMeanwhile},
    };
    for (const auto &[name, then] : cases) {
        SCOPED_TRACE(name);
        ScreenSaverStandIn bus(/*serve=*/true, Late);
        ASSERT_FALSE(bus.address().isEmpty()) << qPrintable(bus.error());
        std::unique_ptr<SessionIdleInhibitor> inhibitor(
            make(bus.connect(QStringLiteral("client-late-%1").arg(int(then)))));
        // The close waits for the answer within the test's own guard.
        inhibitor->setCloseWaitMs(60000);
        using C = ScreenSaverStandIn::Counts;

        inhibitor->inhibit();
        if (then == ReleasedMeanwhile)
            inhibitor->release();
        if (then != ClosedMeanwhile) {
            // Waits for the service to have answered as well as for the inhibitor to be settled,
            // so the checks below describe the state after the late cookie and not the one before
            // it.
            ASSERT_TRUE(turnUntil([&] { return bus.counts().inhibitAnswers == 1 && inhibitor->settled(); }));
            const C c = bus.counts();
            EXPECT_EQ(inhibitor->granted(), then == StillWanted);
            EXPECT_EQ(c.active.size(), then == StillWanted ? 1u : 0u);
            EXPECT_EQ(c.uninhibits, then == StillWanted ? 0 : 1);
        }
        inhibitor.reset(); // waits for the answers: no turn of the event loop needed after it
        const C c = bus.counts();
        EXPECT_EQ(c.inhibits, 1);
        EXPECT_EQ(c.uninhibits, 1);
        EXPECT_TRUE(c.active.empty());
        EXPECT_EQ(c.unknownCookies, 0);
    }
}

// Missing services must cost the caller nothing: the request settles without a grant, and the
// inhibitor can be released, asked again and destroyed with that second request just made.
TEST_F(InhibitorTest, WithoutAServiceOrABusItGoesOnSilently)
{
    ScreenSaverStandIn bus(/*serve=*/false);
    ASSERT_FALSE(bus.address().isEmpty()) << qPrintable(bus.error());
    // The first connection reaches a running bus on which the service was never registered. The
    // second uses a name Qt does not know, for which QDBusConnection gives an unconnected object,
    // so the call cannot even be sent.
    const std::vector<std::pair<const char *, QDBusConnection>> buses = {
        {"nobody owns the name", bus.connect(QStringLiteral("client-4"))},
        {"no bus", QDBusConnection(QStringLiteral("no-such-connection"))},
    };
    for (const auto &[name, connection] : buses) {
        SCOPED_TRACE(name);
        std::unique_ptr<SessionIdleInhibitor> inhibitor(make(connection));
        inhibitor->inhibit();
        ASSERT_TRUE(turnUntil([&] { return inhibitor->settled(); }));
        EXPECT_FALSE(inhibitor->granted());
        inhibitor->release();
        inhibitor->inhibit();
        inhibitor.reset();
    }
}

// --- The three routes: portal, screen saver, GNOME --------------------------------

namespace {

using Mode = ScreenSaverStandIn::Mode;
using Offer = ScreenSaverStandIn::Offer;
using Service = ScreenSaverStandIn::Service;
using Route = SessionIdleInhibitor::Route;

// The window id that inhibitorOn reports. It is expected to arrive in two forms: as the text
// x11:2a00007 at the portal, in hexadecimal without a 0x, and as a plain number at the GNOME
// service.
constexpr quint32 ShownWindow = 0x2a00007;

Offer only(Service s, Mode mode = Mode::Answers)
{
    Offer o;
    // The order matters: the screen saver is switched off first, and the assignment below turns it
    // back on when it is the service asked for. That assignment works because the nested
    // conditional yields the chosen member of o itself, not a copy.
    o.screenSaver = Mode::Absent;
    (s == ScreenSaverStandIn::Portal        ? o.portal
     : s == ScreenSaverStandIn::ScreenSaver ? o.screenSaver
                                            : o.gnome) = mode;
    return o;
}

// Every service's requests were all given back, each exactly once.
void expectBalanced(const ScreenSaverStandIn &bus)
{
    // Looks for requests still standing and for releases with a cookie the service does not know.
    // It compares no totals, so it can be called after every showing as well as at the end.
    for (int s = 0; s < ScreenSaverStandIn::ServiceCount; ++s) {
        SCOPED_TRACE(s);
        const auto c = bus.counts(Service(s));
        EXPECT_TRUE(c.active.empty());
        EXPECT_EQ(c.unknownCookies, 0);
    }
}

std::unique_ptr<SessionIdleInhibitor> inhibitorOn(const QDBusConnection &connection)
{
    auto inhibitor = std::make_unique<SessionIdleInhibitor>(connection, QStringLiteral("Orbelin"),
                                                            QStringLiteral("A photo show is playing"));
    // The window is handed over as a function, and before the first request, because the portal
    // and GNOME routes name a window in the request itself.
    inhibitor->setX11Window([] { return ShownWindow; });
    return inhibitor;
}

} // namespace

TEST(IdleRoutes, EachRouteAloneIsAskedForIdleAndGivenBackEveryTime)
{
    const std::pair<Service, Route> cases[] = {
        {ScreenSaverStandIn::Portal, SessionIdleInhibitor::Portal},
        {ScreenSaverStandIn::ScreenSaver, SessionIdleInhibitor::ScreenSaver},
        {ScreenSaverStandIn::GnomeSession, SessionIdleInhibitor::GnomeSession},
    };
    for (const auto &[service, route] : cases) {
        SCOPED_TRACE(int(service));
        ScreenSaverStandIn bus(only(service));
        ASSERT_FALSE(bus.address().isEmpty()) << qPrintable(bus.error());
        auto inhibitor = inhibitorOn(bus.connect(QStringLiteral("alone-%1").arg(int(service))));
        // The showing number doubles as the expected total. In the second round the service must
        // have seen two requests with one active, which shows that a released inhibitor asks
        // afresh and does not count on its old grant.
        for (int showing = 1; showing <= 2; ++showing) {
            inhibitor->inhibit();
            ASSERT_TRUE(turnUntil([&] { return inhibitor->granted() && inhibitor->settled(); }));
            EXPECT_EQ(inhibitor->grantedBy(), route);
            inhibitor->inhibit(); // standing already
            auto c = bus.counts(service);
            EXPECT_EQ(c.inhibits, showing);
            EXPECT_EQ(c.active.size(), 1u);
            EXPECT_EQ(c.lastReason, QStringLiteral("A photo show is playing"));
            inhibitor->release();
            inhibitor->release();
            ASSERT_TRUE(turnUntil([&] { return bus.counts(service).uninhibits == showing && inhibitor->settled(); }));
            EXPECT_FALSE(inhibitor->granted());
            expectBalanced(bus);
        }
        const auto c = bus.counts(service);
        EXPECT_EQ(c.inhibits, 2);
        EXPECT_EQ(c.uninhibits, 2);
        // The routes carry different arguments. The portal and GNOME are told what to inhibit by
        // flags and are given the window; the screen saver call is checked for the application
        // name alone.
        switch (service) {
        case ScreenSaverStandIn::Portal:
            EXPECT_EQ(c.lastFlags, 8u); // idle
            EXPECT_EQ(c.lastWindow, QStringLiteral("x11:2a00007"));
            break;
        case ScreenSaverStandIn::GnomeSession:
            EXPECT_EQ(c.lastFlags, 8u); // idle
            EXPECT_EQ(c.lastWindowId, ShownWindow);
            EXPECT_EQ(c.lastApplication, QStringLiteral("Orbelin"));
            break;
        default: EXPECT_EQ(c.lastApplication, QStringLiteral("Orbelin")); break;
        }
        inhibitor.reset();
        expectBalanced(bus);
        // The sum over all services equals the two requests already counted at this one, so the
        // others were asked nothing.
        EXPECT_EQ(bus.inhibitsEverywhere(), 2) << "another route was asked";
    }
}

TEST(IdleRoutes, TheFirstRouteThatAnswersServes)
{
    struct Case {
        const char *name;
        Offer offer;
        std::optional<Route> servedBy;
        // Indexed by Service value. A refusal counts as a call and an absent service gets none.
        // When the portal refuses and the screen saver answers, the row is 1, 1, 0: the portal was
        // tried, the screen saver served, and GNOME was not needed.
        int asked[ScreenSaverStandIn::ServiceCount]; // Inhibit calls per service
    };
    const Case cases[] = {
        {"all three: the portal",
         {Mode::Answers, Mode::Answers, Mode::Answers},
         SessionIdleInhibitor::Portal,
         {1, 0, 0}},
        {"no portal: the screen saver",
         {Mode::Absent, Mode::Answers, Mode::Answers},
         SessionIdleInhibitor::ScreenSaver,
         {0, 1, 0}},
        {"the portal refuses: the screen saver",
         {Mode::Fails, Mode::Answers, Mode::Absent},
         SessionIdleInhibitor::ScreenSaver,
         {1, 1, 0}},
        {"portal and screen saver refuse: GNOME",
         {Mode::Fails, Mode::Fails, Mode::Answers},
         SessionIdleInhibitor::GnomeSession,
         {1, 1, 1}},
        {"only GNOME", {Mode::Absent, Mode::Absent, Mode::Answers}, SessionIdleInhibitor::GnomeSession, {0, 0, 1}},
        {"all refuse: nothing", {Mode::Fails, Mode::Fails, Mode::Fails}, std::nullopt, {1, 1, 1}},
    };
    int round = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ScreenSaverStandIn bus(k.offer);
        ASSERT_FALSE(bus.address().isEmpty()) << qPrintable(bus.error());
        auto inhibitor = inhibitorOn(bus.connect(QStringLiteral("first-%1").arg(++round)));
        inhibitor->inhibit();
        ASSERT_TRUE(turnUntil([&] { return inhibitor->settled(); }));
        EXPECT_EQ(inhibitor->grantedBy(), k.servedBy);
        EXPECT_EQ(inhibitor->granted(), k.servedBy.has_value());
        for (int s = 0; s < ScreenSaverStandIn::ServiceCount; ++s)
            EXPECT_EQ(bus.counts(Service(s)).inhibits, k.asked[s]) << "service " << s;
        // A refused request must leave nothing standing at the service that refused it, so when
        // all three refuse nothing is active anywhere.
        EXPECT_EQ(bus.anyActive(), k.servedBy.has_value());
        inhibitor->release();
        ASSERT_TRUE(turnUntil([&] { return inhibitor->settled(); }));
        EXPECT_FALSE(bus.anyActive());
        inhibitor.reset();
        expectBalanced(bus);
        // Counted again once the inhibitor has been released and destroyed: neither step may set
        // off another walk through the routes.
        for (int s = 0; s < ScreenSaverStandIn::ServiceCount; ++s)
            EXPECT_EQ(bus.counts(Service(s)).inhibits, k.asked[s]) << "service " << s;
    }
}

// Holds the service's answer back so that the moment of the grant is under the test's control,
// then crosses each route with three things that can happen before it. Released meanwhile, the
// grant goes straight back. Wanted again, the one request already out serves the new wish: it
// stays granted, with no second request and no release until the close. Each combination ends with
// one request and one release.
TEST(IdleRoutes, AGrantThatComesAfterTheReleaseIsGivenBackWhenItComes)
{
    struct Case {
        const char *name;
        Offer offer;
        Service serving;
    };
    const Case cases[] = {
        {"portal", only(ScreenSaverStandIn::Portal, Mode::Held), ScreenSaverStandIn::Portal},
        {"screen saver", only(ScreenSaverStandIn::ScreenSaver, Mode::Held), ScreenSaverStandIn::ScreenSaver},
        {"GNOME", only(ScreenSaverStandIn::GnomeSession, Mode::Held), ScreenSaverStandIn::GnomeSession},
        {"GNOME after the others refused", {Mode::Fails, Mode::Fails, Mode::Held}, ScreenSaverStandIn::GnomeSession},
    };
    enum Then { ReleasedMeanwhile, ReleasedAndWantedAgain, ClosedMeanwhile };
    int round = 0;
    for (const Case &k : cases) {
        for (const Then then : {ReleasedMeanwhile, ReleasedAndWantedAgain, ClosedMeanwhile}) {
            SCOPED_TRACE(k.name);
            SCOPED_TRACE(int(then));
            ScreenSaverStandIn bus(k.offer);
            ASSERT_FALSE(bus.address().isEmpty()) << qPrintable(bus.error());
            // The round number runs on through both loops, giving each of the twelve combinations
            // its own connection name. A repeated name would give the connection to an earlier
            // bus.
            auto inhibitor = inhibitorOn(bus.connect(QStringLiteral("late-%1").arg(++round)));
            inhibitor->inhibit();
            // The serving service has it, and holds its answer.
            ASSERT_TRUE(turnUntil([&] { return bus.held() == 1; }));
            inhibitor->inhibit(); // on its way already: nothing more is asked
            // The service already counts the request as active although its answer is held. A
            // release forgotten from here on would therefore leave the session inhibited, even if
            // the inhibitor never learned its cookie.
            EXPECT_EQ(bus.counts(k.serving).active.size(), 1u);
            inhibitor->release();
            if (then == ReleasedAndWantedAgain)
                inhibitor->inhibit();
            if (then == ClosedMeanwhile) {
                // The answer goes out and the program ends before its event
                // loop saw it: the close waits for it (it needs no event loop).
                inhibitor->setCloseWaitMs(60000);
                // Must come before the reset. The destructor blocks this thread while it waits, so
                // nobody would be left to let the answer go, and the close would use up its whole
                // limit.
                bus.letGo();
                inhibitor.reset();
            } else {
                bus.letGo();
                // The service having answered is not enough, since the inhibitor may not have read
                // the answer yet; being settled shows that it has dealt with it.
                ASSERT_TRUE(
                    turnUntil([&] { return inhibitor->settled() && bus.counts(k.serving).inhibitAnswers == 1; }));
                const auto c = bus.counts(k.serving);
                EXPECT_EQ(inhibitor->granted(), then == ReleasedAndWantedAgain);
                EXPECT_EQ(c.active.size(), then == ReleasedAndWantedAgain ? 1u : 0u);
                EXPECT_EQ(c.uninhibits, then == ReleasedAndWantedAgain ? 0 : 1);
                inhibitor.reset();
            }
            const auto c = bus.counts(k.serving);
            EXPECT_EQ(c.inhibits, 1);
            EXPECT_EQ(c.uninhibits, 1);
            expectBalanced(bus);
        }
    }
}

TEST(SessionBus, NeverStartsABusOfItsOwn)
{
    // Both variables are saved because a session bus can be found through either: the address
    // directly, or a socket in the runtime directory. With one gone and the other pointing
    // nowhere, a connection could come only from a newly started bus.
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", "/nonexistent-orbelin-runtime");
    // EXPECT and not ASSERT, because an early return would skip the restoring below and leave
    // later tests in this process without their session bus.
    EXPECT_FALSE(SessionBusIfAny().isConnected());
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    qputenv("XDG_RUNTIME_DIR", runtime);
    // qgetenv gives an empty array for an unset variable, so the lines above may have created
    // variables that were not there before. They are removed again, since set but empty is not the
    // same as unset to those who read them.
    if (address.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (runtime.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
}

// --- Quit signals ---------------------------------------------------------------

TEST(QuitSignals, EachQuitSignalIsCalledBackFromTheEventLoop)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        std::vector<int> got;
        {
            QuitSignals quit([&got](int s) { got.push_back(s); });
            ASSERT_TRUE(quit.active());
            // raise returns only after the signal handler has run in this thread. The list being
            // empty on the next line therefore shows that the handler merely left a note, and that
            // the callback waits for the event loop.
            std::raise(sig);
            EXPECT_TRUE(got.empty()); // not from inside the handler
            ASSERT_TRUE(turnUntil([&] { return !got.empty(); }));
            EXPECT_EQ(got, std::vector<int>{sig});
        }
        // The handler before it is back.
        struct sigaction now = {};
        ::sigaction(sig, nullptr, &now);
        // Expects the program to have been started with these signals at their default action, as
        // that is what QuitSignals finds and has to put back when its scope ends.
        EXPECT_EQ(now.sa_handler, SIG_DFL);
    }
}

TEST(QuitSignalsDeathTest, ASecondSignalEndsAtOnce)
{
    // This style starts the child by running the test program afresh instead of going on from a
    // fork. A forked copy would have only the calling thread, while locks held by other threads at
    // that moment would stay locked in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child must survive the first signal and die of the second. If the second did not end it,
    // it would reach exit(0), and a normal exit does not satisfy KilledBySignal.
    EXPECT_EXIT(
        {
            QuitSignals quit([](int) {});
            std::raise(SIGTERM);
            std::raise(SIGTERM);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

// --- Window ids and the window a screensaver draws into -----------------------

TEST(SaverWindow, IdsAndChoicesFollowTheDaemonsConventions)
{
    // Each row expects one of four outcomes: a window of our own, the root, a given id, or an
    // error. The id stays 0 in the other three, which is why 0 itself is refused as an argument.
    // 0x1a00007 and 27262983 are the same number in two notations. In the last row a variable that
    // cannot be read is an error and does not fall back to the root.
    struct Case {
        const char *argument; // -window-id, null when absent
        bool root;
        const char *variable; // XSCREENSAVER_WINDOW
        bool own, isRoot;
        quintptr id;
        bool error;
    };
    const Case cases[] = {
        {nullptr, false, "", true, false, 0, false},
        {nullptr, true, "", false, true, 0, false},
        {"0x1a00007", false, "", false, false, 0x1a00007, false},
        {"27262983", false, "", false, false, 27262983, false},
        {"0X2A", true, "0x55", false, false, 0x2a, false},          // -window-id wins
        {nullptr, true, "0x400005", false, false, 0x400005, false}, // the daemon's window under -root
        {nullptr, false, " 0x400005", false, false, 0x400005, false},
        {"0x", false, "", false, false, 0, true},
        {"0", false, "", false, false, 0, true},
        {"window", false, "", false, false, 0, true},
        {"0x40000000", false, "", false, false, 0, true}, // above X's 29 bits
        {nullptr, true, "nonsense", false, false, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.argument ? c.argument : "(none)") + (c.root ? " -root " : " ") + c.variable);
        // An absent argument is passed as a null QString, while the variable is at least an empty
        // string, so an option not given can be told from one given with a bad value.
        const SaverWindowChoice got = ChooseSaverWindow(c.argument ? QString::fromLatin1(c.argument) : QString(),
                                                        c.root, QString::fromLatin1(c.variable));
        EXPECT_EQ(got.own, c.own);
        EXPECT_EQ(got.root, c.isRoot);
        EXPECT_EQ(got.id, c.id);
        EXPECT_EQ(!got.error.isEmpty(), c.error) << qPrintable(got.error);
    }
}

namespace {

// Another X client, owning the windows a daemon would.
class OtherClient {
public:
    // Opens a second connection to the display named by the environment, separate from Qt's.
    // xcb_connect returns an object even when it fails, so callers must check ok() before using
    // it, and the destructor may disconnect in either case.
    OtherClient() : m_c(xcb_connect(nullptr, nullptr)) {}
    ~OtherClient() { xcb_disconnect(m_c); }
    bool ok() const { return !xcb_connection_has_error(m_c); }
    // Waits until the server has carried out every request sent so far
    // (another client asks about them next).
    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }
    xcb_connection_t *c() const { return m_c; }

    xcb_window_t makeWindow(int w, int h)
    {
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        const xcb_window_t id = xcb_generate_id(m_c);
        const uint32_t values[] = {0xFF00FF};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, id, screen->root, 0, 0, uint16_t(w), uint16_t(h), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        xcb_map_window(m_c, id);
        // xcb only queues requests. Without this round trip the id could reach ForeignWindow,
        // which asks over another connection, before the server had created the window.
        sync();
        return id;
    }
    void resize(xcb_window_t id, int w, int h)
    {
        // The values must stand in the order of their mask bits, width before height, as the
        // server reads them by bit and not by name.
        const uint32_t values[] = {uint32_t(w), uint32_t(h)};
        xcb_configure_window(m_c, id, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        sync();
    }
    void destroy(xcb_window_t id)
    {
        xcb_destroy_window(m_c, id);
        sync();
    }
    // Asks the server itself, so it sees where a window really is and not where Qt believes it to
    // be. It returns 0 when the window no longer exists, which never matches a window made here,
    // so a polling caller simply goes on waiting.
    xcb_window_t parentOf(xcb_window_t id)
    {
        xcb_query_tree_reply_t *r = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, id), nullptr);
        const xcb_window_t parent = r ? r->parent : 0;
        std::free(r);
        return parent;
    }
    // The position is relative to the parent, so 0, 0 means the parent's own top left corner
    // wherever that is on the screen. A window that is gone gives a null rectangle.
    QRect geometryOf(xcb_window_t id)
    {
        xcb_get_geometry_reply_t *r = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, id), nullptr);
        const QRect g = r ? QRect(r->x, r->y, r->width, r->height) : QRect();
        std::free(r);
        return g;
    }

private:
    xcb_connection_t *m_c;
};

} // namespace

TEST(ForeignWindow, OursFillItFollowItsSizeAndHearOfItsEnd)
{
    if (!onX11())
        GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
    OtherClient other;
    ASSERT_TRUE(other.ok());
    const xcb_window_t id = other.makeWindow(320, 200);

    QString error;
    std::unique_ptr<ForeignWindow> foreign = ForeignWindow::open(id, &error);
    ASSERT_TRUE(foreign) << qPrintable(error);
    EXPECT_EQ(foreign->size(), QSize(320, 200));

    QWindow ours;
    foreign->place(&ours);
    EXPECT_EQ(ours.geometry(), QRect(0, 0, 320, 200));
    // Qt's requests and this client's questions travel over different connections, so the server's
    // view may lag behind the geometry Qt reports. Both are checked: Qt's at once, the server's by
    // polling.
    ASSERT_TRUE(turnUntil([&] { return other.parentOf(xcb_window_t(ours.winId())) == id; }));
    ASSERT_TRUE(turnUntil([&] { return other.geometryOf(xcb_window_t(ours.winId())) == QRect(0, 0, 320, 200); }));

    QSignalSpy resized(foreign.get(), &ForeignWindow::resized);
    other.resize(id, 500, 260);
    ASSERT_TRUE(turnUntil([&] { return foreign->size() == QSize(500, 260); }));
    EXPECT_EQ(resized.count(), 1);
    EXPECT_EQ(ours.geometry(), QRect(0, 0, 500, 260));
    ASSERT_TRUE(turnUntil([&] { return other.geometryOf(xcb_window_t(ours.winId())) == QRect(0, 0, 500, 260); }));

    QSignalSpy gone(foreign.get(), &ForeignWindow::gone);
    // Done before the parent is destroyed, because the server destroys a window's children along
    // with it.
    ours.hide();
    other.destroy(id);
    ASSERT_TRUE(turnUntil([&] { return gone.count() == 1; }));
    foreign.reset();
    // Ours lives on the stack, so it must come out of this without a parent that could delete it.
    EXPECT_EQ(ours.parent(), nullptr);
}

TEST(ForeignWindow, NoSuchWindowIsAClearErrorAndTheRootOpens)
{
    if (!onX11())
        GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
    OtherClient other;
    ASSERT_TRUE(other.ok());
    const xcb_window_t id = other.makeWindow(10, 10);
    // Making and then destroying a window gives an id that was valid and certainly names nothing
    // now, which a made-up number could not promise.
    other.destroy(id);
    QString error;
    EXPECT_FALSE(ForeignWindow::open(id, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("no window 0x"))) << qPrintable(error);

    const quintptr root = ForeignWindow::rootWindowId();
    ASSERT_NE(root, 0u);
    std::unique_ptr<ForeignWindow> foreign = ForeignWindow::open(root, &error);
    ASSERT_TRUE(foreign) << qPrintable(error);
    // The X root window spans all screens together, so its size is compared with the virtual size
    // and not with that of the primary screen.
    EXPECT_EQ(foreign->size(), QGuiApplication::primaryScreen()->virtualSize());
}

int main(int argc, char **argv)
{
    // The tests need the application object for windows, the platform name and the event loop, so
    // it is created before any of them runs. It also takes Qt's own options out of argv before
    // GoogleTest reads the rest. Tests defined below this function run too, as they register
    // themselves before main starts.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

namespace {

// Blocks made and freed through a pointer the compiler cannot see through.
void *volatile g_block = nullptr;

} // namespace

TEST(HeapRelease, LargeBlocksAreMappedOnTheirOwnAfterALargerOneWasFreed)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__GLIBC__)
    GTEST_SKIP() << "glibc's own allocator only";
#else
    orb::KeepLargeBlocksOffTheHeap();
    // A large block freed first: left to itself, glibc would serve every
    // block up to this size from its heap from then on, and the holes they
    // leave between blocks still alive would stay resident.
    g_block = std::malloc(std::size_t(8) << 20);
    // Writing to the block makes its pages resident and, with the volatile pointer, keeps the
    // allocation from being optimised away.
    std::memset(g_block, 1, std::size_t(8) << 20);
    std::free(g_block);

    // hblkhd is the number of bytes in blocks mapped on their own. 32 blocks of 1 MiB must raise
    // it by at least 32 MiB; blocks served from the heap would not raise it at all. Once they are
    // freed it must be back to within less than one block of this value.
    const std::size_t mappedBefore = mallinfo2().hblkhd;
    std::vector<void *> pictures;
    for (int i = 0; i < 32; ++i) {
        pictures.push_back(std::malloc(std::size_t(1) << 20));
        std::memset(pictures.back(), 2, std::size_t(1) << 20);
    }
    const std::size_t mapped = mallinfo2().hblkhd - mappedBefore;
    for (void *p : pictures)
        std::free(p);
    EXPECT_GE(mapped, std::size_t(32) << 20);
    EXPECT_LT(mallinfo2().hblkhd, mappedBefore + (std::size_t(1) << 20)) << "freed blocks stay mapped";
#endif
}

TEST(HeapRelease, SmallBlocksFreedEveryFrameLeaveTheHeapInPlaceUntilGivenBack)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__GLIBC__)
    GTEST_SKIP() << "glibc's own allocator only";
#else
    orb::KeepLargeBlocksOffTheHeap();
    // Gives back what earlier tests left free, so the blocks below have to grow the heap instead
    // of filling old holes.
    orb::ReturnFreeMemory();
    // A frame's worth of 64 KB blocks at the heap's top, freed at its end:
    // the heap keeps them for the next frame instead of giving them back.
    std::vector<void *> blocks;
    for (int i = 0; i < 40; ++i) {
        blocks.push_back(std::malloc(std::size_t(64) << 10));
        std::memset(blocks.back(), 3, std::size_t(64) << 10);
    }
    // arena is the size of the heap proper, without separately mapped blocks. The 40 blocks of 64
    // KiB account for 2.5 MiB of it.
    const std::size_t grown = mallinfo2().arena;
    // Freed from the last to the first, so each block joins the free space at the top of the heap.
    // That is the case in which glibc would normally shrink the heap once enough is free.
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        std::free(*it);
    EXPECT_GE(mallinfo2().arena, grown) << "the top of the heap went back after one frame";
    orb::ReturnFreeMemory();
    // More than 2 MiB of the 2.5 MiB must have gone. The remaining half leaves room for page
    // rounding and for small blocks still in use near the top.
    EXPECT_LT(mallinfo2().arena + (std::size_t(2) << 20), grown) << "and goes back when asked";
#endif
}

TEST(HeapRelease, HugePagesAreAskedForOnlyWhereTheKernelGivesThemAndTheUserDidNotChoose)
{
    // The kernel's setting as its file gives it, with the newline: all the choices are listed and
    // the brackets mark the one in force. Searching for a bare word would therefore find each
    // choice in every sample.
    const std::string madvise = "always [madvise] never\n", always = "[always] madvise never\n",
                      never = "always madvise [never]\n";
    // current is the tunables variable as it stands, null when unset. An expected value is the
    // whole new content, so another tunable the user has set is kept and ours is joined to it with
    // a colon; nullopt means that the variable is to be left alone.
    struct Row {
        const char *current;
        std::string kernel;
        std::optional<std::string> expected;
    } rows[] = {
        {nullptr, madvise, "glibc.malloc.hugetlb=1"},
        {nullptr, always, "glibc.malloc.hugetlb=1"},
        {"", madvise, "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.arena_max=2", madvise, "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
        {"glibc.malloc.hugetlb=0", madvise, std::nullopt}, // the user's choice stands
        {nullptr, never, std::nullopt},
        {nullptr, "", std::nullopt}, // no such file: a kernel without them
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.current ? row.current : "(unset)") + " / " + row.kernel);
        EXPECT_EQ(orb::HugePageTunables(row.current, row.kernel), row.expected);
    }
}
