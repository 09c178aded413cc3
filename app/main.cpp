// Start-up: the control window first (the main window), then the effect
// windows, then the event loop until the control window is closed.
//
// The command line can fill the photo list from a folder and start one effect
// straight away, as its button would, and end the program after a while; with
// --frame-stats each effect window prints its frame figures when it closes.
#include "app/EffectHost.h"
#include "app/Forms.h"
#include "app/Unit1.h"
#include "effects/Effects.h"
#include "effects/framework/PrefetchPhotoSource.h"
#include "platform/clock/ClockDriver.h"
#include "platform/clock/ProgramClock.h"
#include "platform/raster/NativePath.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace {

struct StartOptions {
    QString folder;
    const orb::EffectInfo *effect = nullptr;
    std::optional<double> quitAfterSeconds;
    bool frameStats = false;
    bool fullQuality = false;
    bool syncDecode = false;
};

// Reads the command line; exits with a message (and code 2) when it is wrong.
// --help and --version answer and exit.
StartOptions parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral(
        "Orbelin plays the .jpg photos below a folder in twelve animated 3D scenes, run from a small control "
        "window."));
    cli.addHelpOption();
    cli.addVersionOption();
    cli.addOptions({
        {"folder", "Fill the photo list from the .jpg files below DIR at start, as Load does.", "DIR"},
        {"effect", "Start this effect at once, as its button does: " + orb::EffectNames().join(", ") + ".",
         "NAME"},
        {"quit-after", "End the program after S seconds.", "S"},
        {"frame-stats",
         "Print one line of frame figures each time an effect window closes: frames shown, frames a second, "
         "the 50th and 99th percentile and the longest interval between frames (ms), and the longest hold."},
        {"full-quality", "Always draw at full quality instead of adapting it to the machine's speed."},
        {"sync-decode", "Decode each photo when it is shown instead of ahead on worker threads (a baseline for "
                        "benchmarks)."},
    });
    cli.process(arguments);

    auto fail = [](const QString &message) {
        std::fprintf(stderr, "orbelin: %s\n", qPrintable(message));
        std::exit(2);
    };
    if (!cli.positionalArguments().isEmpty())
        fail(QStringLiteral("unexpected argument \"%1\" (see --help)").arg(cli.positionalArguments().front()));
    StartOptions o;
    if (cli.isSet("folder")) {
        o.folder = cli.value("folder"); // by its bytes: the name need not be UTF-8
        if (!orb::IsFolder(o.folder))
            fail(QStringLiteral("no such folder: %1").arg(orb::DisplayPath(o.folder)));
    }
    if (cli.isSet("effect")) {
        o.effect = orb::FindEffect(cli.value("effect"));
        if (!o.effect)
            fail(QStringLiteral("unknown effect \"%1\"; choose one of %2")
                     .arg(cli.value("effect"), orb::EffectNames().join(", ")));
    }
    if (cli.isSet("quit-after")) {
        bool ok = false;
        const double s = cli.value("quit-after").toDouble(&ok);
        if (!ok || !(s > 0) || s > 1e7)
            fail(QStringLiteral("--quit-after must be a positive number of seconds"));
        o.quitAfterSeconds = s;
    }
    o.frameStats = cli.isSet("frame-stats");
    o.fullQuality = cli.isSet("full-quality");
    o.syncDecode = cli.isSet("sync-decode");
    return o;
}

void nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Orbelin"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORBELIN_VERSION));
}

// --help and --version answer without a display.
void answerInfoOptions(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "-h" || a == "--help" || a == "--help-all" || a == "-v" || a == "--version") {
            QCoreApplication core(argc, argv);
            nameApplication();
            parseCommandLine(orb::NativeArguments(argc, argv)); // prints and exits
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    answerInfoOptions(argc, argv);
    // A damaged photo is skipped without a word.
    orb::QuietDecoderMessages();
    QApplication app(argc, argv);
    nameApplication();
    QGuiApplication::setDesktopFileName(QStringLiteral("orbelin"));
    QIcon icon;
    icon.addFile(QStringLiteral(":/orbelin-64.png"));
    icon.addFile(QStringLiteral(":/orbelin-256.png"));
    QApplication::setWindowIcon(icon);
    const StartOptions start = parseCommandLine(orb::NativeArguments(argc, argv));
    // Effect windows may still be shown when the control window closes; closing
    // the control window ends the program all the same.
    QApplication::setQuitOnLastWindowClosed(false);
    orb::Randomize();
    orb::programClock().setWaiter(std::make_shared<orb::EventLoopWaiter>());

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

    // Form2 .. Form13, each once, hidden, in that order.
    auto forms = std::make_unique<orb::TComponent>();
    orb::CreateEffectForms(*forms, &form1);
    std::vector<std::unique_ptr<orb::EffectHost>> hosts;
    for (orb::EffectWindow *w : orb::EffectForms()) {
        w->SetPhotoSource(start.syncDecode ? static_cast<orb::PhotoSource *>(&syncPhotos) : &photos);
        auto host = std::make_unique<orb::EffectHost>(*w, &form1);
        host->view()->setAdaptiveQuality(!start.fullQuality);
        if (start.frameStats)
            host->setFrameStatsReport([](const QString &line) {
                std::printf("%s\n", qPrintable(line));
                std::fflush(stdout);
            });
        hosts.push_back(std::move(host));
    }
    form1.SetEffectWindows(orb::EffectForms());

    orb::ClockDriver driver(orb::programClock());
    driver.setRepaint([&hosts] {
        for (auto &h : hosts)
            h->repaintIfShown();
    });
    driver.start();

    form1.show();
    if (!start.folder.isEmpty()) {
        form1.Edit1->setText(QDir::toNativeSeparators(start.folder));
        form1.Button1Click();
    }
    // The effect starts on the whole list, as after a Load by hand.
    if (start.effect)
        form1.LaunchWhenLoaded(start.effect->form);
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
    for (auto &h : hosts)
        h->reportFrameStats();
    // A decoder stuck in the kernel (a hung network mount) cannot be stopped;
    // the program ends without it.
    if (!photos.shutDown(300)) {
        std::fflush(nullptr);
        std::_Exit(result);
    }
    form1.SetEffectWindows({});
    hosts.clear();
    forms.reset();
    orb::Form1 = nullptr;
    return result;
}
