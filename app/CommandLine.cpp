/*
 * Turns the argument list into a CommandLine, which holds either options to run with or a text and
 * exit code to end with. ParseCommandLine drops the options meant for Qt, lets QCommandLineParser
 * split the rest, and answers help, version and the effect list before it looks at mistakes. Then
 * it checks the values in turn and returns at the first bad one, so a StartOptions leaves here
 * only after its checks have passed. Nothing is printed: the text goes back to the caller.
 * MissingDisplay stands apart and judges an environment, not the arguments.
 */
#include "app/CommandLine.h"

#include "effects/Effects.h"
#include "platform/desktop/ForeignWindow.h"
#include "platform/raster/NativePath.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStandardPaths>

namespace orb {

namespace {

void describe(QCommandLineParser &cli)
{
    cli.setApplicationDescription(QStringLiteral(
        "Orbelin plays the .jpg photos below a folder in twelve animated 3D scenes, run from a small control "
        "window."));
    cli.addHelpOption();
    cli.addVersionOption();
    cli.addPositionalArgument("folder", "The same as --folder DIR (one folder at most).", "[DIR]");
    // The string after the description names the option's value and makes the option take one;
    // without it the option is a plain flag. ParseCommandLine asks for options by these same
    // names, so a rename has to be made in both places.
    cli.addOptions({
        {"folder",
         "Fill the photo list from the .jpg files below DIR at start, as Load does (for this run: the saved folder "
         "stays).",
         "DIR"},
        {"all-types",
         "Take every photo type into the photo list, not only .jpg: also .jpeg, .jpe, .png, .webp, .heic, .heif "
         "and .avif (the \"All photo types\" box starts checked, for this run)."},
        {"effect",
         "Start this effect at once, as its button does: " + EffectNames().join(", ") +
             ". Without --folder the photo list is first filled from the folder box's folder "
             "(the saved one, else your Pictures folder), as pressing Load would. Names match in any case (Wall, "
             "WALL).",
         "NAME"},
        {"defaults",
         "Start from the default choices, without reading those saved by earlier runs (the folder box, the colours, "
         "the captions and corners, All photo types, the logo's text, Zoom Image); what the run ends with is saved "
         "as usual."},
        {"list-effects", "Print every effect's name with a line on what it shows, and exit."},
        {"quit-after", "End the program after S seconds.", "S"},
        {"frame-stats",
         "Print one line of frame figures each time an effect window closes: frames shown, frames a second, "
         "the 50th and 99th percentile and the longest interval between frames (ms), the longest hold, the "
         "longest frame that brought a new picture, and the quality it ended at (resolution=% of the window's, "
         "aa=msaa4, edge or none)."},
        {"full-quality", "Always draw at full quality instead of adapting it to the machine's speed."},
        {"sync-decode", "Decode each photo when it is shown instead of ahead on worker threads (a baseline for "
                        "benchmarks)."},
        {"screensaver",
         "Run as a screensaver module: no control window; the show plays in the window the screensaver daemon "
         "hands over (-root, -window-id or XSCREENSAVER_WINDOW), or full screen in a window of its own, and ends "
         "on SIGTERM or SIGINT. Without --effect or --cycle it plays the effects in turn (all but the interactive "
         "side view), another one every 5 minutes. It plays with the choices the control window saved (its folder "
         "too, unless --folder is given) and saves nothing."},
        {"root", "Screensaver mode, drawing on the root window (or the window in XSCREENSAVER_WINDOW)."},
        {"window-id", "Screensaver mode, drawing into the X window ID (0x... or decimal), sized to it.", "ID"},
        {"cycle",
         "In screensaver mode, move on to another effect every MINUTES minutes (after the one --effect names, "
         "when given).",
         "MINUTES"},
    });
}

// The arguments without the options that Qt's GUI application takes for
// itself (-platform NAME, -style NAME, -reverse, ...): those stay on the real
// command line for it, and are no mistake of ours.
QStringList withoutQtOptions(const QStringList &arguments)
{
    static const QStringList withValue = {"platform",        "platformpluginpath",
                                          "platformtheme",   "plugin",
                                          "qwindowgeometry", "qwindowicon",
                                          "qwindowtitle",    "display",
                                          "geometry",        "style",
                                          "stylesheet",      "session"};
    static const QStringList alone = {"reverse", "nograb", "dograb", "sync", "widgetcount"};
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        // The program's name at index 0 is kept whatever it looks like, and so is a bare "--",
        // which tells the parser that what follows is positional.
        if (i > 0 && a.startsWith(QLatin1Char('-')) && a != QLatin1String("--")) {
            QString name = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1);
            const bool inlineValue = name.contains(QLatin1Char('='));
            // For "-style=fusion" the name becomes "style" and the value is part of the same
            // argument, so the next argument is left alone.
            name = name.section(QLatin1Char('='), 0, 0);
            if (alone.contains(name))
                continue;
            if (withValue.contains(name)) {
                // In "-platform offscreen --effect Wall" this steps over "offscreen", which would
                // otherwise be kept and read as the folder. As the last argument the option has no
                // value to step over and is dropped alone.
                if (!inlineValue && i + 1 < arguments.size())
                    ++i;
                continue;
            }
        }
        kept.append(a);
    }
    return kept;
}

CommandLine failure(const QString &message)
{
    return {std::nullopt, message + QStringLiteral(" (see --help)"), 2};
}

} // namespace

QString PicturesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

CommandLine ParseCommandLine(const QStringList &arguments, const QString &picturesFolder)
{
    // The flag is ignored: this folder is the same with and without --defaults. Capturing by
    // reference holds because the callback is used only during this call and is not kept.
    return ParseCommandLine(arguments, [&picturesFolder](bool) {
        return StartFolder{picturesFolder, QStringLiteral("the Pictures folder")};
    });
}

CommandLine ParseCommandLine(const QStringList &arguments, const std::function<StartFolder(bool defaults)> &startFolder)
{
    QCommandLineParser cli;
    // -root and -window-id ID, as screensaver daemons write them.
    cli.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    describe(cli);
    // Help and version answer whatever else the line holds.
    const bool parsed = cli.parse(withoutQtOptions(arguments));
    // parse() reports a mistake by returning false, where process() would end the program itself.
    // Its result is looked at only after these answers, so "--help --nonsense" still gives the
    // help. Qt registers help-all together with help.
    if (cli.isSet("help") || cli.isSet("help-all"))
        return {std::nullopt, cli.helpText(), 0};
    if (cli.isSet("version"))
        return {std::nullopt,
                QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion() +
                    QLatin1Char('\n'),
                0};
    if (cli.isSet("list-effects"))
        return {std::nullopt, EffectList(), 0};
    if (!parsed)
        return failure(cli.errorText());
    // A bare argument is the folder, as with --folder.
    const QStringList positional = cli.positionalArguments();
    if (positional.size() > 1)
        return failure(QStringLiteral("unexpected argument \"%1\": one folder at most").arg(positional.at(1)));
    if (!positional.isEmpty() && cli.isSet("folder"))
        return failure(QStringLiteral("unexpected argument \"%1\": the folder is already given with --folder")
                           .arg(positional.front()));

    StartOptions o;
    if (cli.isSet("folder") || !positional.isEmpty()) {
        // By its bytes (NativePath.h): the name need not be UTF-8.
        o.folder = positional.isEmpty() ? cli.value("folder") : positional.front();
        if (!IsFolder(o.folder))
            return failure(QStringLiteral("no such folder: %1").arg(DisplayPath(o.folder)));
    }
    if (cli.isSet("effect")) {
        o.effect = FindEffect(cli.value("effect"));
        if (!o.effect)
            return failure(QStringLiteral("unknown effect \"%1\"; choose one of %2")
                               .arg(cli.value("effect"), EffectNames().join(", ")));
    }
    if (cli.isSet("quit-after")) {
        bool ok = false;
        const double s = cli.value("quit-after").toDouble(&ok);
        if (!ok || !(s > 0) || s > 1e7)
            return failure(QStringLiteral("--quit-after must be a positive number of seconds, not \"%1\"")
                               .arg(cli.value("quit-after")));
        o.quitAfterSeconds = s;
    }
    o.allTypes = cli.isSet("all-types");
    o.defaults = cli.isSet("defaults");
    o.frameStats = cli.isSet("frame-stats");
    o.fullQuality = cli.isSet("full-quality");
    o.syncDecode = cli.isSet("sync-decode");

    o.saverRoot = cli.isSet("root");
    if (cli.isSet("window-id")) {
        o.saverWindowId = cli.value("window-id");
        // Parsed here only to check it; the options carry the text as written.
        if (!ParseWindowId(o.saverWindowId))
            return failure(
                QStringLiteral("-window-id must be a window id (0x... or decimal), not \"%1\"").arg(o.saverWindowId));
    }
    // Naming a window is enough to ask for screensaver mode. This has to be settled before --cycle
    // is checked and before the folder test at the end, which both read it.
    o.screensaver = cli.isSet("screensaver") || o.saverRoot || cli.isSet("window-id");
    if (cli.isSet("cycle")) {
        if (!o.screensaver)
            return failure(QStringLiteral("--cycle is for screensaver mode (--screensaver)"));
        bool ok = false;
        const double m = cli.value("cycle").toDouble(&ok);
        // The same form of test as for --quit-after, so "nan" fails here too. The limit of 10000
        // minutes is 600000000 ms, which lies below the interval cap in EffectCycle.
        if (!ok || !(m > 0) || m > 10000)
            return failure(
                QStringLiteral("--cycle must be a positive number of minutes, not \"%1\"").arg(cli.value("cycle")));
        o.cycleMinutes = m;
    } else if (o.screensaver && !o.effect) {
        // --screensaver alone gets a change of effect every 5 minutes. With --effect and no
        // --cycle, cycleMinutes stays unset.
        o.cycleMinutes = DefaultCycleMinutes;
    }
    // Found missing later, it would be told in a message box that nobody
    // watching a show started from a script is there to close.
    if (o.effect && o.folder.isEmpty() && !o.screensaver) {
        // The one place the callback runs, so a caller that does costly work in it, such as
        // reading saved settings, pays for that only when the answer matters.
        const StartFolder box = startFolder(o.defaults);
        if (!IsFolder(box.path))
            return failure(QStringLiteral("no such folder: %1, %2 that --effect plays without --folder")
                               .arg(box.path.isEmpty() ? QStringLiteral("\"\"") : DisplayPath(box.path), box.called));
    }
    return {o, {}, 0};
}

QString MissingDisplay(const QProcessEnvironment &env)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
    if (!env.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty())
        return {}; // a platform chosen by hand (offscreen, vnc, ...) is Qt's to try
    // value() gives an empty string for a variable that is unset and for one set to nothing, so
    // both count as missing. One of the two being filled is enough: DISPLAY=:0 alone gives no
    // message.
    if (env.value(QStringLiteral("DISPLAY")).isEmpty() && env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        return QStringLiteral("no display to open a window on: neither DISPLAY nor WAYLAND_DISPLAY is set "
                              "(start it from a desktop session, or under xvfb-run)");
#else
    (void)env;
#endif
    return {};
}

} // namespace orb
