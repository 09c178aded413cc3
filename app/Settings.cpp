/*
 * Carries the control form's choices from one run to the next in an INI file. RunSettings reads
 * the file when constructed, start puts the values into the form, and save takes them back and
 * writes only when they differ from what was read. Each value is optional: an unset one leaves its
 * control alone and its key out of the file. Problems come back as text beside whatever could be
 * used, and RunSettings passes them to its report callback.
 */
#include "app/Settings.h"

#include "app/CommandLine.h"
#include "app/ControlWidgets.h"
#include "app/Unit1.h"

#include <QCheckBox>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <utility>

namespace orb {

namespace {

// The keys of the file, one for each choice.
constexpr const char *FolderKey = "folder";
constexpr const char *StartColorKey = "startColor";
constexpr const char *EndColorKey = "endColor";
constexpr const char *FileNameKey = "fileNameCaption";
constexpr const char *FileDateTimeKey = "fileDateTimeCaption";
constexpr const char *DateTakenKey = "dateTakenCaption";
constexpr const char *RoundCornersKey = "roundCorners";
constexpr const char *AllTypesKey = "allPhotoTypes";
constexpr const char *LogoTextKey = "logoText";
constexpr const char *SheetZoomKey = "sheetZoom";

// Reads the keys of one file, naming those whose value it leaves out.
class Reader {
public:
    explicit Reader(QSettings &file) : m_file(file) {}

    // A missing key is no problem and just yields nothing; a key that is present but unusable is
    // also named in m_leftOut. The type check matters because QSettings turns an unquoted value
    // with commas into a string list, which is left out and not joined again.
    std::optional<QString> text(const char *key, const std::function<bool(const QString &)> &fits)
    {
        if (!m_file.contains(QLatin1String(key)))
            return std::nullopt;
        const QVariant value = m_file.value(QLatin1String(key));
        if (value.typeId() == QMetaType::QString && fits(value.toString()))
            return value.toString();
        m_leftOut.append(QLatin1String(key));
        return std::nullopt;
    }
    // "true" or "false" (or a bool, as QSettings keeps what this process wrote).
    std::optional<bool> flag(const char *key)
    {
        if (!m_file.contains(QLatin1String(key)))
            return std::nullopt;
        const QVariant value = m_file.value(QLatin1String(key));
        if (value.typeId() == QMetaType::Bool)
            return value.toBool();
        // Only these exact words count: "True" or "1" is left out.
        if (value.typeId() == QMetaType::QString) {
            const QString word = value.toString();
            if (word == QLatin1String("true") || word == QLatin1String("false"))
                return word == QLatin1String("true");
        }
        m_leftOut.append(QLatin1String(key));
        return std::nullopt;
    }
    std::optional<QString> colour(const char *key)
    {
        // Accepts only the exact names Qt lists, which are lower case: "red" passes, "Red" and
        // "#ff0000" do not.
        return text(key, [](const QString &s) { return QColor::colorNames().contains(s); });
    }
    const QStringList &leftOut() const { return m_leftOut; }

private:
    QSettings &m_file;
    QStringList m_leftOut;
};

// Refuses control characters such as tabs and line breaks, which the logo text may hold. An empty
// folder passes, and the length is counted in UTF-16 units.
bool plainFolderText(const QString &s)
{
    if (s.size() > MaxFolderLength)
        return false;
    for (const QChar c : s) {
        if (c.unicode() < 0x20)
            return false;
    }
    return true;
}

// Whether the file holds more than white space.
bool hasText(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened counts as having no text.
    return file.open(QIODevice::ReadOnly) && !file.readAll().trimmed().isEmpty();
}

template <class T>
void put(QSettings &file, const char *key, const std::optional<T> &value)
{
    if (value)
        file.setValue(QLatin1String(key), *value);
}

void check(QCheckBox *box, const std::optional<bool> &value)
{
    if (value)
        box->setChecked(*value);
}

void choose(ColorComboBox *box, const std::optional<QString> &name)
{
    if (!name)
        return;
    // Matches the whole name with its case. A name the box does not offer gives -1, and the
    // current selection then stays.
    const int i = box->findText(*name, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (i >= 0)
        box->setCurrentIndex(i);
}

std::optional<QString> chosen(const ColorComboBox *box)
{
    // No selection becomes an unset value, not an empty name, which colour would refuse at the
    // next read.
    return box->currentIndex() < 0 ? std::nullopt : std::optional<QString>(box->currentText());
}

} // namespace

QString SettingsFile()
{
    // The generic location is shared by all programs, so the subfolder has to be part of the name.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/orbelin/orbelin.conf");
}

SettingsRead ReadSettings(const QString &file)
{
    const QFileInfo info(file);
    // No file yet, as on a first run, is not a problem: nothing is set and nothing reported.
    if (!info.exists())
        return {};
    const QString whole = QStringLiteral("ignored the settings file %1: ").arg(QDir::toNativeSeparators(file));
    if (!info.isFile() || !info.isReadable())
        return {{}, whole + QStringLiteral("it cannot be read")};
    // Checked before QSettings parses the file and hasText loads it whole.
    if (info.size() > MaxSettingsFileBytes)
        return {{}, whole + QStringLiteral("it is too large")};

    QSettings ini(file, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return {{}, whole + QStringLiteral("it is not a settings file")};
    Reader read(ini);
    SettingsRead r;
    r.values.folder = read.text(FolderKey, plainFolderText);
    r.values.startColor = read.colour(StartColorKey);
    r.values.endColor = read.colour(EndColorKey);
    r.values.fileName = read.flag(FileNameKey);
    r.values.fileDateTime = read.flag(FileDateTimeKey);
    r.values.dateTaken = read.flag(DateTakenKey);
    r.values.roundCorners = read.flag(RoundCornersKey);
    r.values.allTypes = read.flag(AllTypesKey);
    r.values.logoText = read.text(LogoTextKey, [](const QString &s) { return s.size() <= MaxLogoTextLength; });
    r.values.sheetZoom = read.flag(SheetZoomKey);
    // Something, but not one of ours: garbage that happened to parse.
    if (r.values == Settings{} && read.leftOut().isEmpty() && hasText(file))
        return {{}, whole + QStringLiteral("it is not a settings file")};
    // One bad key does not cost the others: the good values are returned together with the
    // problem.
    if (!read.leftOut().isEmpty())
        r.problem = QStringLiteral("ignored in the settings file %1, damaged or out of range: %2")
                        .arg(QDir::toNativeSeparators(file), read.leftOut().join(QStringLiteral(", ")));
    return r;
}

QString WriteSettings(const QString &file, const Settings &values)
{
    const QString cannot = QStringLiteral("cannot save the settings in %1").arg(QDir::toNativeSeparators(file));
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        return cannot + QStringLiteral(": cannot make the folder %1").arg(QDir::toNativeSeparators(folder));
    QSettings ini(file, QSettings::IniFormat);
    // Drops the old keys first, since put skips unset values and would otherwise leave their
    // former entries standing.
    ini.clear();
    put(ini, FolderKey, values.folder);
    put(ini, StartColorKey, values.startColor);
    put(ini, EndColorKey, values.endColor);
    put(ini, FileNameKey, values.fileName);
    put(ini, FileDateTimeKey, values.fileDateTime);
    put(ini, DateTakenKey, values.dateTaken);
    put(ini, RoundCornersKey, values.roundCorners);
    put(ini, AllTypesKey, values.allTypes);
    put(ini, LogoTextKey, values.logoText);
    put(ini, SheetZoomKey, values.sheetZoom);
    // Writes now, so that the status below tells whether the file could be written.
    ini.sync();
    // A format error is the old file's, which is replaced all the same.
    if (ini.status() == QSettings::AccessError)
        return cannot;
    return {};
}

Settings TakeSettings(const TForm1 &form)
{
    Settings s;
    s.folder = form.Edit1->text();
    s.startColor = chosen(form.ColorComboBox1);
    s.endColor = chosen(form.ColorComboBox2);
    s.fileName = form.cbFileName->isChecked();
    s.fileDateTime = form.cbFileDateTime->isChecked();
    s.dateTaken = form.cbDateTaken->isChecked();
    s.roundCorners = form.cbRoundCorners->isChecked();
    s.allTypes = form.cbAllTypes->isChecked();
    s.logoText = form.Memo1->toPlainText();
    s.sheetZoom = form.cbSheetZoom->isChecked();
    return s;
}

void ApplySettings(TForm1 &form, const Settings &values)
{
    if (values.folder)
        form.Edit1->setText(*values.folder);
    choose(form.ColorComboBox1, values.startColor);
    choose(form.ColorComboBox2, values.endColor);
    check(form.cbFileName, values.fileName);
    check(form.cbFileDateTime, values.fileDateTime);
    check(form.cbDateTaken, values.dateTaken);
    check(form.cbRoundCorners, values.roundCorners);
    check(form.cbAllTypes, values.allTypes);
    if (values.logoText)
        form.Memo1->setPlainText(*values.logoText);
    check(form.cbSheetZoom, values.sheetZoom);
}

RunSettings::RunSettings(QString file, bool fresh, Report report) : m_file(std::move(file)), m_report(std::move(report))
{
    // The file is not read, so m_saved stays empty and save finds a difference and replaces the
    // file.
    if (fresh)
        return;
    SettingsRead read = ReadSettings(m_file);
    m_saved = std::move(read.values);
    if (!read.problem.isEmpty() && m_report)
        m_report(read.problem);
}

void RunSettings::start(TForm1 &form, const StartOptions &options)
{
    Settings values = m_saved;
    // The saved folder is withheld so that ApplySettings leaves the folder box alone. m_given
    // records the text the box shows for the option's folder, for save to compare with; m_saved
    // itself stays unchanged.
    if (!options.folder.isEmpty()) {
        values.folder.reset();
        m_given.folder = TForm1::FolderBoxText(options.folder);
    }
    if (options.allTypes)
        values.allTypes = m_given.allTypes = true;
    ApplySettings(form, values);
}

bool RunSettings::save(const TForm1 &form) const
{
    // With /a saved and /b given on the command line, a box still showing /b counts as /a, so
    // nothing is written if all else is equal. Once the user changes it to /c, /c is saved. Where
    // nothing was saved before, the key stays out of the file.
    Settings now = TakeSettings(form);
    // The command line's choices, as it left them, are not the user's.
    if (m_given.folder && now.folder == m_given.folder)
        now.folder = m_saved.folder;
    if (m_given.allTypes && now.allTypes == m_given.allTypes)
        now.allTypes = m_saved.allTypes;
    if (now == m_saved)
        return true;
    const QString error = WriteSettings(m_file, now);
    if (!error.isEmpty() && m_report)
        m_report(error);
    return error.isEmpty();
}

} // namespace orb
