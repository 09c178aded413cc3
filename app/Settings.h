#pragma once
// The control window's choices kept between runs, in a small INI file in the
// user's configuration folder ($XDG_CONFIG_HOME/orbelin/orbelin.conf, else
// ~/.config/orbelin/orbelin.conf): the folder box, the two colours, the
// caption and corner choices, "All photo types", the logo's text and "Zoom
// Image".
//
// The file is only a memory of the last run: a value that cannot be read back
// (damaged, of the wrong kind, out of range) is left out and its default
// stands; a file that cannot be written costs the next run its memory, never
// this one.
#include <QString>

#include <functional>
#include <optional>

namespace orb {

class TForm1;
struct StartOptions;

// Each choice, absent when not known (never saved, or left out as unreadable).
struct Settings {
    std::optional<QString> folder;     // the folder box's text
    std::optional<QString> startColor; // a colour box entry, by its name
    std::optional<QString> endColor;
    std::optional<bool> fileName;
    std::optional<bool> fileDateTime;
    std::optional<bool> dateTaken;
    std::optional<bool> roundCorners;
    std::optional<bool> allTypes;
    std::optional<QString> logoText;
    std::optional<bool> sheetZoom;

    bool operator==(const Settings &) const = default;
};

// Longer values are damage, not choices.
constexpr qsizetype MaxFolderLength = 4096;
constexpr qsizetype MaxLogoTextLength = 10000;
// A larger file is not read at all.
constexpr qint64 MaxSettingsFileBytes = 256 * 1024;

// Where the settings live.
QString SettingsFile();

struct SettingsRead {
    Settings values;
    // What was left out, in one line; empty when the file was whole (or not
    // there at all).
    QString problem;
};
SettingsRead ReadSettings(const QString &file);

// Replaces the file by the values present, making its folder when needed.
// Empty, or what went wrong in one line.
QString WriteSettings(const QString &file, const Settings &values);

// Every choice as the window holds it now.
Settings TakeSettings(const TForm1 &form);
// Puts the values present into the window; the others keep what it has.
void ApplySettings(TForm1 &form, const Settings &values);

// One run's settings: read at start (not with --defaults), put into the control
// window under the command line's options, and written back at the end. An
// option given on the command line holds for this run only: unless the user
// changed that choice during the run, what was saved before is saved again.
class RunSettings {
public:
    using Report = std::function<void(const QString &line)>;
    // Reads `file` unless `fresh`; a problem goes to report.
    RunSettings(QString file, bool fresh, Report report);

    const Settings &saved() const { return m_saved; }
    // Before the show starts: the saved values, then the command line's
    // (its folder goes into the box when the show starts, as ever).
    void start(TForm1 &form, const StartOptions &options);
    // At the end of the run; false (and a report) when the file could not be
    // written.
    bool save(const TForm1 &form) const;

private:
    QString m_file;
    Report m_report;
    Settings m_saved;
    Settings m_given; // what the command line set, as the window shows it
};

} // namespace orb
