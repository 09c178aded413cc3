#pragma once
// The command line, read before any window exists: what it asks for, or the
// text to print and the code to end with (help, version, or what is wrong).
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orb {

struct EffectInfo;

// Screensaver mode without --effect or --cycle.
constexpr double DefaultCycleMinutes = 5;

struct StartOptions {
    QString folder;                     // --folder, or a bare DIR: fill the photo list from it
    bool allTypes = false;              // --all-types: every photo type, not only .jpg
    bool defaults = false;              // --defaults: the saved choices are not read
    const EffectInfo *effect = nullptr; // --effect: start it at once
    std::optional<double> quitAfterSeconds;
    bool frameStats = false;
    bool fullQuality = false;
    bool syncDecode = false;

    // Screensaver mode (--screensaver, or a window named by -root or
    // -window-id): no control window; the show plays in the window a
    // screensaver daemon hands over, until the daemon ends it.
    bool screensaver = false;
    bool saverRoot = false; // -root
    QString saverWindowId;  // -window-id, as written; null when not given
    // --cycle: another effect every so many minutes (the first is --effect's
    // when given); without --effect or --cycle, DefaultCycleMinutes.
    std::optional<double> cycleMinutes;
};

struct CommandLine {
    // Set when the program should run; otherwise print `text` and exit.
    std::optional<StartOptions> start;
    QString text;     // help or version (stdout), or what is wrong (stderr)
    int exitCode = 0; // 0 for help and version, 2 for a mistake
};

// The folder the control window's folder box starts with: the user's Pictures
// folder (empty where the system names none).
QString PicturesFolder();

// Reads `arguments` (the program's name first). --help, --version and
// --list-effects answer with their text; a bare argument is the folder, as
// --folder gives it. An unknown option, a missing value, a second bare
// argument (or one beside --folder), a
// folder that does not exist, an unknown effect or a bad number give a message
// naming the mistake and exit code 2. So does --effect without --folder when
// picturesFolder, the folder it then plays, does not exist (in screensaver mode
// an empty show plays instead: the daemon wants a module that draws). The
// application's name and version are QCoreApplication's.
CommandLine ParseCommandLine(const QStringList &arguments, const QString &picturesFolder = PicturesFolder());

// The folder the folder box starts with, and what a message calls it ("the
// Pictures folder").
struct StartFolder {
    QString path;
    QString called;
};
// As above, with the folder box's folder asked for only when --effect comes
// without a folder; `defaults` is true with --defaults.
CommandLine ParseCommandLine(const QStringList &arguments,
                             const std::function<StartFolder(bool defaults)> &startFolder);

// Why no window could open in `env`, or empty when a display (or a platform
// named in QT_QPA_PLATFORM) is there to try. On systems without X11 or Wayland
// it is always empty.
QString MissingDisplay(const QProcessEnvironment &env);

} // namespace orb
