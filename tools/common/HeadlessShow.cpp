/*
 * Carries a command-line show from its arguments to a running effect window, on machines with or
 * without a display. The re-exec has to come before the Qt application is constructed, because the
 * platform is chosen there and a successful exec starts the program afresh. After that the options
 * are declared and read on one parser, giving a ShowArgs whose folder is scanned into the show
 * options that the launched window receives. The same photo list, held against the record of
 * failed photos, yields the closing tally line.
 */
#include "tools/common/HeadlessShow.h"

#include "app/PhotoList.h"
#include "effects/framework/FailedPhotos.h"
#include "effects/framework/Launcher.h"
#include "effects/framework/PhotoLoader.h"
#include "platform/raster/NativePath.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

namespace orb {

// Replaces this process with the same command under xvfb-run, so on success it does not return. It
// returns when a display is set, when the guard is set, when help is asked for, or when the exec
// fails.
void ReexecUnderXvfbIfNeeded(int argc, char **argv)
{
    static const char *const guard = "ORBELIN_HEADLESS_XVFB";
    if (qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet(guard))
        return;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            // Help needs no display: a platform without one prints it.
            if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "minimal");
            return;
        }
    // The new process inherits the guard and so cannot re-exec itself again, even if it still
    // finds no DISPLAY.
    qputenv(guard, "1");
    // The -a option picks a free server number, so several runs can go on side by side.
    std::vector<char *> args = {const_cast<char *>("xvfb-run"), const_cast<char *>("-a"), const_cast<char *>("-s"),
                                const_cast<char *>("-screen 0 1920x1080x24")};
    // Starts at 0, unlike the help search: the program's own name is the command xvfb-run has to
    // run.
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    // No xvfb-run: the caller goes on and reports the missing OpenGL context.
}

// Reads text such as "320x180". Anything else gives a default QSize, which is empty, and callers
// test for that.
QSize ParseFrameSize(const QString &text)
{
    // At most five digits a side keeps toInt from overflowing. "99999x100" still matches here and
    // is turned away by the range check, whose limits 16 and 8192 are themselves allowed.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return {};
    const QSize size(m.captured(1).toInt(), m.captured(2).toInt());
    if (size.width() < 16 || size.height() < 16 || size.width() > 8192 || size.height() > 8192)
        return {};
    return size;
}

// Declares the options ReadShowOptions asks for. The size carries its default in the parser, so an
// omitted --size goes through the same parsing as a given one.
void AddShowOptions(QCommandLineParser &cli, const QString &defaultSize, const QString &effectHelp)
{
    const QString effect = "Effect: " + EffectNames().join(", ") + ".";
    cli.addOptions({
        {"effect", effectHelp.isEmpty() ? effect : effect + ' ' + effectHelp, "NAME"},
        {"folder", "Folder of .jpg photos, scanned as Load does.", "DIR"},
        {"all-types", "Take every photo type from the folder, not only .jpg: also .jpeg, .jpe, .png, .webp, .heic, "
                      ".heif and .avif."},
        {"seconds", "Program seconds to run.", "S"},
        {"size", QStringLiteral("Frame size (default %1).").arg(defaultSize), "WxH", defaultSize},
        {"seed", "Seed of the random generator (default: from the clock).", "N"},
    });
}

// Checks the options in turn and stops at the first fault: error is then set and no value
// returned. On success error is left untouched.
std::optional<ShowArgs> ReadShowOptions(const QCommandLineParser &cli, QString *error, EffectCount count)
{
    auto refuse = [&](const QString &why) {
        *error = why;
        return std::optional<ShowArgs>();
    };
    for (const char *required : {"effect", "folder", "seconds"})
        if (!cli.isSet(required))
            return refuse(QStringLiteral("--%1 is required (see --help)").arg(required));
    ShowArgs args;
    const QString text = cli.value("effect");
    // Commas separate names only when several effects are allowed; otherwise the whole text is
    // looked up as one name, so a list is refused as unknown.
    const QStringList names = count == EffectCount::Several ? text.split(QLatin1Char(',')) : QStringList{text};
    for (const QString &name : names) {
        const EffectInfo *effect = FindEffect(name.trimmed());
        if (!effect)
            return refuse(QStringLiteral("unknown effect \"%1\"; choose one of %2")
                              .arg(name.trimmed(), EffectNames().join(", ")));
        args.effects.push_back(effect);
    }
    // There is at least one entry, since splitting even an empty text gives one part and an
    // unknown name has already returned.
    args.effect = args.effects.front();
    bool ok = false;
    args.seconds = cli.value("seconds").toDouble(&ok);
    if (!ok || !(args.seconds > 0) || args.seconds > MaxShowSeconds)
        return refuse(QStringLiteral("--seconds must be a positive number of at most %1, not \"%2\"")
                          .arg(MaxShowSeconds)
                          .arg(cli.value("seconds")));
    args.size = ParseFrameSize(cli.value("size"));
    if (args.size.isEmpty())
        return refuse(QStringLiteral("--size must be WxH between 16x16 and 8192x8192"));
    if (cli.isSet("seed")) {
        args.seed = cli.value("seed").toULongLong(&ok);
        if (!ok)
            return refuse(QStringLiteral("--seed must be a whole number"));
    }
    // By its bytes (the arguments are read with NativeArguments): a folder's
    // name need not be UTF-8.
    args.folder = cli.value("folder");
    args.allTypes = cli.isSet("all-types");
    if (!IsFolder(args.folder))
        return refuse(QStringLiteral("no such folder: %1").arg(DisplayPath(args.folder)));
    // Makes the stored path independent of the current directory: "photos" read in /home/x becomes
    // /home/x/photos.
    if (QDir::isRelativePath(args.folder))
        args.folder = QDir::currentPath() + QLatin1Char('/') + args.folder;
    return args;
}

QString ScanPhotos(const QString &folder, bool allTypes, PlainShowOptions *options)
{
    PhotoList list;
    // The choice of types comes before Load, which builds the list.
    list.SetAllPhotoTypes(allTypes);
    const ScanStatus scan = list.Load(folder);
    options->photos = list.Items();
    return scan.error;
}

PhotoTally TallyPhotos(const QStringList &photos, const FailedPhotos &failed)
{
    PhotoTally tally;
    tally.found = int(photos.size());
    for (const QString &path : photos)
        tally.unreadable += failed.Failed(path) ? 1 : 0;
    return tally;
}

// Gives, for example, "1 photo found in DIR, 0 could not be read". With nothing found the second
// part is dropped.
QString DescribeTally(const PhotoTally &tally, const QString &folder)
{
    // The word and the folder are filled in by a single arg call, so a "%1" or "%2" in a folder's
    // name is not taken for a placeholder.
    QString line = QStringLiteral("%1 %2 found in %3")
                       .arg(tally.found)
                       .arg(tally.found == 1 ? QStringLiteral("photo") : QStringLiteral("photos"), DisplayPath(folder));
    if (tally.found > 0)
        line += QStringLiteral(", %1 could not be read").arg(tally.unreadable);
    return line;
}

// The order matters: the frame size is set before the window is created, and the photo source is
// attached before the launcher runs, so neither is still unset when the effect starts.
std::unique_ptr<EffectWindow> LaunchEffect(const EffectInfo &effect, PlainShowOptions *options, PhotoSource *source,
                                           QSize frameSize)
{
    SetUnfittedBox(frameSize);
    std::unique_ptr<EffectWindow> window = CreateEffectWindow(effect.form, options);
    window->SetPhotoSource(source);
    RunLauncher(*window, options->startColor, options->endColor);
    return window;
}

} // namespace orb
