// Start-up: the control window first (the main window), then the effect
// windows, then the event loop until the control window is closed.
//
// The command line can fill the photo list from a folder and start one effect
// straight away, as its button would, and end the program after a while; with
// --frame-stats each effect window prints its frame figures when it closes.
//
// The control window's choices are kept between runs (Settings.h): read before
// the command line's options are applied (not with --defaults) and saved when
// the run ends, without the command line's options. Screensaver mode reads
// them and saves nothing.
//
// In screensaver mode there is no control window: the effect plays in the
// window the screensaver daemon hands over (or one of our own) until the
// daemon sends SIGTERM. SIGTERM, SIGINT and SIGHUP end any run the way closing
// the control window does.
#include "app/CommandLine.h"
#include "app/ScreensaverMode.h"
#include "app/Settings.h"
#include "app/ShowSession.h"
#include "effects/Effects.h"
#include "effects/framework/PhotoLoader.h"
#include "platform/clock/ClockDriver.h"
#include "platform/clock/ProgramClock.h"
#include "platform/desktop/HeapRelease.h"
#include "platform/desktop/QuitSignals.h"
#include "platform/desktop/SessionIdleInhibitor.h"
#include "platform/raster/NativePath.h"

#include <QApplication>
#include <QIcon>
#include <QProcessEnvironment>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

void nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Orbelin"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORBELIN_VERSION));
}

// A message for whoever started the program (also the control window's error
// report when nobody may be there to read a message box).
void printError(QWidget *, const QString &text)
{
    std::fprintf(stderr, "orbelin: %s\n", qPrintable(text));
}

void reportSettings(const QString &line)
{
    printError(nullptr, line);
}

// Reads the command line before anything of the GUI starts, so that help,
// version and every mistake answer without a display. Prints and exits when
// the program is not to run: 0 after help and version, 2 after a mistake or
// when no window can open. The saved settings are read on the way (for the
// folder that --effect alone plays) or after it, unless --defaults.
orb::StartOptions readCommandLine(int argc, char *argv[], std::optional<orb::RunSettings> &settings)
{
    const auto readSettings = [&settings](bool defaults) -> const orb::RunSettings & {
        if (!settings)
            settings.emplace(orb::SettingsFile(), defaults, reportSettings);
        return *settings;
    };
    orb::CommandLine line;
    {
        QCoreApplication core(argc, argv);
        nameApplication();
        // By their bytes: a folder's name need not be UTF-8.
        line = orb::ParseCommandLine(orb::NativeArguments(argc, argv), [&readSettings](bool defaults) {
            const std::optional<QString> &saved = readSettings(defaults).saved().folder;
            return saved ? orb::StartFolder{*saved, QStringLiteral("the saved folder")}
                         : orb::StartFolder{orb::PicturesFolder(), QStringLiteral("the Pictures folder")};
        });
        if (line.start)
            readSettings(line.start->defaults);
    }
    if (!line.start) {
        if (line.exitCode == 0)
            std::fputs(qPrintable(line.text), stdout);
        else
            printError(nullptr, line.text);
        std::exit(line.exitCode);
    }
    const QString noDisplay = orb::MissingDisplay(QProcessEnvironment::systemEnvironment());
    if (!noDisplay.isEmpty()) {
        printError(nullptr, noDisplay);
        std::exit(2);
    }
    return *line.start;
}

// The application as the desktop sees it, and what the whole program shares:
// the random generator and the program clock's way of waiting.
void setUpApplication()
{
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

    // Photos shown at their own size are decoded no larger than the largest
    // screen can show.
    QSize largest;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QSize px = screen->size() * screen->devicePixelRatio();
        largest = largest.expandedTo(QSize(std::max(px.width(), px.height()), std::min(px.width(), px.height())));
    }
    orb::SetUnfittedBox(largest);
}

void printLine(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

orb::ShowSession::Options sessionOptions(const orb::StartOptions &start)
{
    orb::ShowSession::Options o;
    o.syncDecode = start.syncDecode;
    o.fullQuality = start.fullQuality;
    o.allPhotoTypes = start.allTypes;
    if (start.frameStats)
        o.frameStats = printLine;
    // Nobody may be there to read a message box, and one would stand between
    // a quit (--quit-after, a signal) and the end.
    if (start.screensaver || start.effect)
        o.errorReport = printError;
    return o;
}

// The screensaver's window, or null after telling why there is none.
std::unique_ptr<orb::ScreensaverMode> openScreensaver(const orb::StartOptions &start)
{
    QString error;
    auto mode = orb::ScreensaverMode::open(start, qEnvironmentVariable("XSCREENSAVER_WINDOW"), &error);
    if (!mode)
        printError(nullptr, error);
    return mode;
}

// The show with its control window; the session does not blank while an
// effect window is shown.
void startShow(orb::ShowSession &session, const orb::StartOptions &start)
{
    session.inhibitIdle(orb::SessionBusIfAny());
    session.start(start.folder, start.effect ? start.effect->form : 0, true);
}

// Ends the program without the session when a photo decoder is stuck in the
// kernel (a hung network mount): it cannot be stopped or waited for. A run
// that a signal ended ends by that signal.
int shutDown(orb::ShowSession &session, int result)
{
    if (!session.shutDown()) {
        std::fflush(nullptr);
        if (session.endSignal() != 0)
            orb::EndBySignal(session.endSignal());
        std::_Exit(result);
    }
    return result;
}

// The whole run, from the application's start to its end; `endSignal` is set
// when a signal ended it.
int run(int &argc, char *argv[], const orb::StartOptions &start, orb::RunSettings &settings, int &endSignal)
{
    QApplication app(argc, argv);
    setUpApplication();

    // Before any window of ours: a window handed over that cannot be used ends
    // the program.
    std::unique_ptr<orb::ScreensaverMode> screensaver;
    if (start.screensaver && !(screensaver = openScreensaver(start)))
        return 2;
    orb::ShowSession session(sessionOptions(start));
    settings.start(session.control(), start);
    session.quitOnSignals();
    if (screensaver)
        screensaver->play(session);
    else
        startShow(session, start);
    if (start.quitAfterSeconds)
        session.quitAfter(*start.quitAfterSeconds);

    const int result = app.exec();
    // However the run ended: the window closed, a signal, the time limit.
    if (!screensaver)
        settings.save(session.control());
    endSignal = session.endSignal();
    return shutDown(session, result);
}

} // namespace

int main(int argc, char *argv[])
{
    orb::RunAgainWithHugePageHeap(argv);
    orb::KeepLargeBlocksOffTheHeap(); // pictures come and go for hours
    std::optional<orb::RunSettings> settings;
    const orb::StartOptions start = readCommandLine(argc, argv, settings);
    orb::QuietDecoderMessages(); // a damaged photo is skipped without a word
    int endSignal = 0;
    const int result = run(argc, argv, start, *settings, endSignal);
    // Everything is cleaned up and gone (the idle request given back,
    // the windows closed): a signal that ended the run now ends the process, so
    // the parent sees how its child ended.
    if (endSignal != 0)
        orb::EndBySignal(endSignal);
    return result;
}
