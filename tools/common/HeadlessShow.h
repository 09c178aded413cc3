#pragma once
// What the headless tools (snapshot, export) share: the options that pick an
// effect, a folder, a length, a frame size and a seed, their checks, the photo
// list as Load makes it, and running one effect window the way its button does.
#include "effects/Effects.h"
#include "effects/framework/PlainShowOptions.h"

#include <QCommandLineParser>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace orb {

class FailedPhotos;
class PhotoSource;

// The longest run --seconds may ask for, about eleven and a half days: program
// time in whole milliseconds stays within an int, and the frames of a run
// (60 a second) well within one.
constexpr int MaxShowSeconds = 1000000;

// Without a display, runs this program again under xvfb-run (once; --help
// runs on Qt's minimal platform instead). Returns when there is a display, or
// no xvfb-run to run under.
void ReexecUnderXvfbIfNeeded(int argc, char **argv);

// "WxH" with both sides 16..8192; an empty size when the text is not that.
QSize ParseFrameSize(const QString &text);

// How many effects --effect may name: one, or several in turn (a list
// separated by commas).
enum class EffectCount { One, Several };

// The options every headless tool takes: --effect, --folder, --all-types,
// --seconds, --size (with this default) and --seed. effectHelp, when given,
// says what --effect does with several names.
void AddShowOptions(QCommandLineParser &cli, const QString &defaultSize, const QString &effectHelp = {});

struct ShowArgs {
    const EffectInfo *effect = nullptr;      // the first named
    std::vector<const EffectInfo *> effects; // every one named, in order
    QString folder;
    bool allTypes = false; // every photo type, not only .jpg
    double seconds = 0;
    QSize size;
    std::optional<quint64> seed; // none: runs differ, as in the app
};

// Reads and checks those options. On a bad one, nothing and *error says why in
// one line (naming the option, or the effect name it does not know).
std::optional<ShowArgs> ReadShowOptions(const QCommandLineParser &cli, QString *error,
                                        EffectCount count = EffectCount::One);

// Fills options->photos from folder as the control window's Load does (every
// photo type with allTypes). The scan's error text, empty when it ran to its
// end.
QString ScanPhotos(const QString &folder, bool allTypes, PlainShowOptions *options);

// The photos of a list that could not be read, as far as the source knows
// (one not tried yet counts as readable).
struct PhotoTally {
    int found = 0;
    int unreadable = 0;
    // No photo of the list can be shown: there is none, or every one failed.
    bool noneToShow() const { return unreadable >= found; }
};
// Looks up each photo among those that failed (no file-system call).
PhotoTally TallyPhotos(const QStringList &photos, const FailedPhotos &failed);
// One line: "5 photos found in DIR, 2 could not be read".
QString DescribeTally(const PhotoTally &tally, const QString &folder);

// Makes the effect's window on options, loading from source, and launches it
// as its button would with the options' two colours. Photos are decoded no
// larger than frameSize can show.
std::unique_ptr<EffectWindow> LaunchEffect(const EffectInfo &effect, PlainShowOptions *options, PhotoSource *source,
                                           QSize frameSize);

} // namespace orb
