// Start-up: the control window first (the main window), then the effect
// windows, then the event loop until the control window is closed.
//
// The command line can fill the photo list from a folder and start one effect
// straight away, as its button would, and end the program after a while; with
// --frame-stats each effect window prints its frame figures when it closes.
//
// In screensaver mode there is no control window: the effect plays in the
// window the screensaver daemon hands over (or one of our own) until the
// daemon sends SIGTERM. SIGTERM, SIGINT and SIGHUP end any run the way closing
// the control window does.
#include "app/CommandLine.h"
#include "app/EffectCycle.h"
#include "app/EffectHost.h"
#include "app/EffectWindowSet.h"
#include "app/Unit1.h"
#include "effects/Effects.h"
#include "effects/framework/PrefetchPhotoSource.h"
#include "platform/clock/ClockDriver.h"
#include "platform/clock/ProgramClock.h"
#include "platform/desktop/ForeignWindow.h"
#include "platform/desktop/HeapRelease.h"
#include "platform/desktop/QuitSignals.h"
#include "platform/desktop/ScreenSaverInhibitor.h"
#include "platform/raster/NativePath.h"
#include "platform/scene/Keys.h"

#include <QApplication>
#include <QIcon>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace {

void nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Orbelin"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORBELIN_VERSION));
}

// Reads the command line before anything of the GUI starts, so that help,
// version and every mistake answer without a display. Prints and exits when
// the program is not to run: 0 after help and version, 2 after a mistake or
// when no window can open.
orb::StartOptions readCommandLine(int argc, char *argv[])
{
    orb::CommandLine line;
    {
        QCoreApplication core(argc, argv);
        nameApplication();
        // By their bytes: a folder's name need not be UTF-8.
        line = orb::ParseCommandLine(orb::NativeArguments(argc, argv));
    }
    if (!line.start) {
        if (line.exitCode == 0)
            std::fputs(qPrintable(line.text), stdout);
        else
            std::fprintf(stderr, "orbelin: %s\n", qPrintable(line.text));
        std::exit(line.exitCode);
    }
    const QString noDisplay = orb::MissingDisplay(QProcessEnvironment::systemEnvironment());
    if (!noDisplay.isEmpty()) {
        std::fprintf(stderr, "orbelin: %s\n", qPrintable(noDisplay));
        std::exit(2);
    }
    return *line.start;
}

} // namespace

int main(int argc, char *argv[])
{
    orb::KeepLargeBlocksOffTheHeap(); // pictures come and go for hours
    const orb::StartOptions start = readCommandLine(argc, argv);
    // A damaged photo is skipped without a word.
    orb::QuietDecoderMessages();
    QApplication app(argc, argv);
    nameApplication();
    QGuiApplication::setDesktopFileName(QStringLiteral("orbelin"));
    QIcon icon;
    icon.addFile(QStringLiteral(":/orbelin-64.png"));
    icon.addFile(QStringLiteral(":/orbelin-256.png"));
    QApplication::setWindowIcon(icon);
    // Effect windows may still be shown when the control window closes; closing
    // the control window ends the program all the same.
    QApplication::setQuitOnLastWindowClosed(false);
    orb::Randomize();
    orb::programClock().setWaiter(std::make_shared<orb::EventLoopWaiter>());

    // Screensaver mode draws into the daemon's window when it hands one over.
    std::unique_ptr<orb::ForeignWindow> saverWindow;
    if (start.screensaver) {
        const orb::SaverWindowChoice choice =
            orb::ChooseSaverWindow(start.saverWindowId, start.saverRoot, qEnvironmentVariable("XSCREENSAVER_WINDOW"));
        QString error = choice.error;
        if (error.isEmpty() && !choice.own)
            saverWindow =
                orb::ForeignWindow::open(choice.root ? orb::ForeignWindow::rootWindowId() : choice.id, &error);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "orbelin: %s\n", qPrintable(error));
            return 2;
        }
    }

    orb::TForm1 form1;
    orb::Form1 = &form1;

    // Photos shown at their own size are decoded no larger than the largest
    // screen can show.
    int longSide = 0;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QSize px = screen->size() * screen->devicePixelRatio();
        longSide = std::max({longSide, px.width(), px.height()});
    }
    orb::SetUnfittedLongSide(longSide);

    // Photos are decoded on worker threads ahead of the windows' cursors.
    orb::PrefetchPhotoSource photos;
    orb::SyncPhotoSource syncPhotos;
    QObject::connect(&form1, &orb::TForm1::photoListLoaded, &app, [&] {
        photos.ListChanged();
        syncPhotos.ListChanged();
    });
    // Ending: no decode is started any more and the running ones stop, a
    // folder scan stops, then every event loop ends, the nested ones of a hold
    // included, so a window waiting for a photo or pausing lets go at once.
    auto quit = [&photos, &form1] {
        photos.stopDecodingAhead();
        form1.CancelScan();
        QCoreApplication::quit();
    };
    QObject::connect(&form1, &orb::TForm1::closed, &app, quit);
    orb::QuitSignals quitSignals([&quit](int) { quit(); });
    if (saverWindow)
        QObject::connect(saverWindow.get(), &orb::ForeignWindow::gone, &app, quit);
    if (start.screensaver || start.effect) {
        // Nobody may be there to read a message box, and one would stand
        // between a quit (--quit-after, a signal) and the end.
        form1.SetErrorReport(
            [](QWidget *, const QString &text) { std::fprintf(stderr, "orbelin: %s\n", qPrintable(text)); });
    }
    // While the cycle changes effects, a window that hides is no end.
    bool switchingEffects = false;
    // The session does not blank while a show plays (a screensaver is what
    // would blank it).
    const QDBusConnection sessionBus = start.screensaver ? QDBusConnection(QString()) : orb::SessionBusIfAny();

    // A window for each registered effect, hidden, in registry order.
    auto effects = std::make_unique<orb::EffectWindowSet>(
        form1, start.syncDecode ? static_cast<orb::PhotoSource *>(&syncPhotos) : &photos);
    const std::vector<std::unique_ptr<orb::EffectHost>> &hosts = effects->hosts();
    for (const std::unique_ptr<orb::EffectHost> &host : hosts) {
        host->view()->setAdaptiveQuality(!start.fullQuality);
        if (saverWindow) {
            // The daemon takes the input: it ends the show on any of it.
            host->view()->setFlag(Qt::WindowTransparentForInput);
            host->setPlacement([&saverWindow](QWindow *view) { saverWindow->place(view); });
        }
        if (start.screensaver) {
            host->setShownChanged([&quit, &switchingEffects](bool shown) {
                if (!shown && !switchingEffects)
                    quit();
            });
        } else {
            host->setIdleInhibitor(std::make_unique<orb::ScreenSaverInhibitor>(
                sessionBus, QStringLiteral("Orbelin"), QStringLiteral("A photo show is playing")));
        }
        if (start.frameStats)
            host->setFrameStatsReport([](const QString &line) {
                std::printf("%s\n", qPrintable(line));
                std::fflush(stdout);
            });
    }

    orb::ClockDriver driver(orb::programClock());
    driver.setRepaint([&hosts] {
        for (auto &h : hosts)
            h->repaintIfShown();
    });
    driver.start();

    // The effect windows are readied one at a time while the program idles
    // after start, so that the first showing of each puts its colour on the
    // screen at once.
    QTimer prepareTimer;
    std::size_t prepared = 0;
    QObject::connect(&prepareTimer, &QTimer::timeout, &app, [&] {
        if (prepared < hosts.size())
            hosts[prepared++]->prepare();
        else
            prepareTimer.stop();
    });
    std::unique_ptr<orb::EffectCycle> cycle;
    int firstEffect = start.effect ? start.effect->form : 0;
    if (!start.screensaver) {
        form1.show();
        prepareTimer.start(50);
    } else if (start.cycleMinutes) {
        cycle = std::make_unique<orb::EffectCycle>(
            orb::SaverCycleForms(), *start.cycleMinutes, orb::Random, [&](int from, int to) {
                QTimer::singleShot(0, &app, [&form1, &switchingEffects, from, to] {
                    switchingEffects = true;
                    if (orb::EffectWindow *w = form1.EffectWindowOf(from); w && w->Visible())
                        w->FormKeyDown(orb::vkEscape); // as Esc closes it
                    // While the scan has found no photo yet, `to` waits in
                    // place of the first effect.
                    form1.LaunchWhenLoaded(to);
                    switchingEffects = false;
                });
            });
        if (!firstEffect)
            firstEffect = cycle->first();
        cycle->start(firstEffect);
    }
    form1.StartFromCommandLine(start.folder, firstEffect);
    // Wall time, whatever the program clock is doing.
    QTimer quitTimer;
    if (start.quitAfterSeconds) {
        quitTimer.setSingleShot(true);
        quitTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&quitTimer, &QTimer::timeout, &app, quit);
        quitTimer.start(int(std::min(*start.quitAfterSeconds * 1000.0, 2e9)));
    }
    const int result = app.exec();
    driver.stop();
    if (cycle)
        cycle->stop();
    for (const auto &h : hosts) {
        h->reportFrameStats();
        h->setIdleInhibitor(nullptr); // the session may blank again
    }
    // A decoder stuck in the kernel (a hung network mount) cannot be stopped;
    // the program ends without it.
    if (!photos.shutDown(300)) {
        std::fflush(nullptr);
        std::_Exit(result);
    }
    effects.reset();
    orb::Form1 = nullptr;
    return result;
}
