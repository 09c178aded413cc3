// The control window's choices kept between runs: every value there and back,
// the command line's options holding for their run only, --defaults, damaged
// files and a folder that cannot be written. Each test has a configuration
// folder of its own; the user's is never touched.
#include "app/CommandLine.h"
#include "app/ControlWidgets.h"
#include "app/Settings.h"
#include "app/Unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace orb;

namespace {

// GoogleTest prints a std::string as readable UTF-8 when a comparison fails, so strings are
// compared and shown through this.
std::string text(const QString &s)
{
    return s.toStdString();
}

// A configuration folder of the test's own, as XDG_CONFIG_HOME, for the life
// of the fixture.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        // qgetenv gives an empty array both for an unset variable and for one set to nothing, so
        // m_had is kept beside the value and tells TearDown whether to restore or to unset.
        m_before = qgetenv("XDG_CONFIG_HOME");
        m_had = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }
    void TearDown() override
    {
        if (m_had)
            qputenv("XDG_CONFIG_HOME", m_before);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

    // Another configuration folder, new and empty (a file read again at the
    // same path within a moment could come from QSettings' cache).
    void freshConfig()
    {
        // The folders stay in the list until the fixture is destroyed. A QTemporaryDir removes its
        // folder when it goes, so a local one would take the folder away before the test had used
        // it.
        m_more.push_back(std::make_unique<QTemporaryDir>());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_more.back()->path()));
    }
    // Asked anew at each call, so the path follows XDG_CONFIG_HOME as it stands. After
    // freshConfig() the same call names a file in the new folder, and a path held from before is
    // out of date.
    QString file() const { return SettingsFile(); }
    void writeFile(const QByteArray &bytes)
    {
        // Opening a file for writing does not create its parent folder, and a fresh configuration
        // folder is empty.
        QDir().mkpath(QFileInfo(file()).absolutePath());
        QFile f(file());
        // A failed assertion here leaves just this helper, not the test that called it. The file
        // is closed when f goes out of scope, so the bytes are on disk before anything reads them.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A run's settings with the lines it reports.
    RunSettings run(bool fresh = false)
    {
        // The callback writes into the fixture's list, so the returned object must not outlive the
        // fixture. Lines from several runs add up in one test unless the list is cleared between
        // them.
        return RunSettings(file(), fresh, [this](const QString &line) { reports.append(line); });
    }

    QTemporaryDir m_config;
    std::vector<std::unique_ptr<QTemporaryDir>> m_more;
    QByteArray m_before;
    bool m_had = false;
    QStringList reports;
};

// Every choice away from its default.
Settings changed()
{
    Settings s;
    // In an INI file a comma separates the items of a list and an equals sign ends the key, so
    // this path comes back whole if both are escaped. The accents test the encoding.
    s.folder = QStringLiteral("/photos/summer, 2023 = \u00e9t\u00e9");
    s.startColor = QStringLiteral("crimson");
    s.endColor = QStringLiteral("gold");
    s.fileName = false;
    s.fileDateTime = false;
    // Chosen while the date label is off, which disables its box in the window. The value must
    // still be taken from the disabled box and saved.
    s.dateTaken = true;
    s.roundCorners = false;
    s.allTypes = true;
    // Each piece could be mistaken for INI syntax: a semicolon starts a comment, a bracketed line
    // a group, and quotes enclose a value. The newline at the end shows whether the text is
    // trimmed on the way.
    s.logoText = QStringLiteral("Line one, with = and ;\n[not a group]\n\"quoted\" \u00c5ngstr\u00f6m\n");
    s.sheetZoom = false;
    return s;
}

} // namespace

// This also guards the other tests of the fixture: it shows that the path follows the variable
// SetUp changes.
TEST_F(SettingsTest, TheFileLivesInTheConfigurationFolder)
{
    EXPECT_EQ(text(file()), text(m_config.path() + "/orbelin/orbelin.conf"));
}

TEST_F(SettingsTest, EveryChoiceGoesThereAndBack)
{
    const Settings values = changed();
    // Each differs from what a new window holds, so a value that is not kept
    // shows.
    TForm1 fresh;
    const Settings defaults = TakeSettings(fresh);
    EXPECT_NE(defaults.folder, values.folder);
    EXPECT_NE(defaults.startColor, values.startColor);
    EXPECT_NE(defaults.endColor, values.endColor);
    EXPECT_NE(defaults.fileName, values.fileName);
    EXPECT_NE(defaults.fileDateTime, values.fileDateTime);
    EXPECT_NE(defaults.dateTaken, values.dateTaken);
    EXPECT_NE(defaults.roundCorners, values.roundCorners);
    EXPECT_NE(defaults.allTypes, values.allTypes);
    EXPECT_NE(defaults.logoText, values.logoText);
    EXPECT_NE(defaults.sheetZoom, values.sheetZoom);

    TForm1 form;
    ApplySettings(form, values);
    EXPECT_EQ(TakeSettings(form), values);
    // The setting holds a colour's name while the box gives a colour, so this checks that the name
    // was understood and not merely carried through.
    EXPECT_EQ(form.ColorComboBox1->Color(), QColor::fromString(QStringLiteral("crimson")));
    EXPECT_FALSE(form.cbDateTaken->isEnabled()); // the date label is off: its choice too

    // WriteSettings returns its problem as text, so an empty result means success.
    ASSERT_TRUE(WriteSettings(file(), TakeSettings(form)).isEmpty());
    const SettingsRead read = ReadSettings(file());
    EXPECT_TRUE(read.problem.isEmpty()) << text(read.problem);
    EXPECT_EQ(read.values, values);

    // Through a whole run: read, put in a new window, saved again unchanged.
    RunSettings again = run();
    TForm1 next;
    again.start(next, StartOptions{});
    EXPECT_EQ(TakeSettings(next), values);
    EXPECT_TRUE(reports.isEmpty()) << text(reports.join('\n'));
}

TEST_F(SettingsTest, NoFileIsNoProblemAndTheFirstRunSavesWhatTheWindowHolds)
{
    RunSettings first = run();
    // The values are optional, and a default Settings has them all absent. That is how a value
    // that was not saved is told from one saved as false or as empty text.
    EXPECT_EQ(first.saved(), Settings{});
    TForm1 form;
    first.start(form, StartOptions{});
    const Settings defaults = TakeSettings(form);
    form.cbRoundCorners->setChecked(false);
    form.Memo1->setPlainText(QStringLiteral("Hello"));
    ASSERT_TRUE(first.save(form));
    // The first save writes the complete set the window holds, the untouched values included, and
    // not just the two that changed.
    Settings expected = defaults;
    expected.roundCorners = false;
    expected.logoText = QStringLiteral("Hello");
    EXPECT_EQ(ReadSettings(file()).values, expected);
    EXPECT_TRUE(reports.isEmpty()) << text(reports.join('\n'));
}

TEST_F(SettingsTest, CommandLineOptionsHoldForTheirRunAndAreNotSaved)
{
    QTemporaryDir given;
    // The folder as the control window's box shows it. Saving has to recognise this text as the
    // option's and not take it for a choice of the user's.
    const QString givenBox = TForm1::FolderBoxText(given.path());
    // In the first row the file holds /saved and the option puts the temporary folder in the box;
    // the run ends with the box unchanged, so the file still says /saved. In the fifth row the box
    // ends as /chosen, which differs from the option's folder, so /chosen is saved.
    struct Row {
        const char *name;
        std::optional<QString> savedFolder; // absent: the file has none
        std::optional<bool> savedAllTypes;
        bool folderOption;
        bool allTypesOption;
        // What the user does during the run.
        std::function<void(TForm1 &)> during;
        // An absent value here is an expectation too: the file must have no such value after the
        // run, so an option may not slip in as a saved choice.
        std::optional<QString> folderAfter; // in the file after the run
        std::optional<bool> allTypesAfter;
    } rows[] = {
        {"--folder keeps the saved folder", QStringLiteral("/saved"), false, true, false, nullptr,
         QStringLiteral("/saved"), false},
        {"--folder with none saved saves none", std::nullopt, false, true, false, nullptr, std::nullopt, false},
        {"--all-types keeps the saved choice", QStringLiteral("/saved"), false, false, true, nullptr,
         QStringLiteral("/saved"), false},
        {"--all-types with none saved saves none", QStringLiteral("/saved"), std::nullopt, false, true, nullptr,
         QStringLiteral("/saved"), std::nullopt},
        {"a folder chosen during the run is the user's", QStringLiteral("/saved"), false, true, false,
         [](TForm1 &f) { f.Edit1->setText(QStringLiteral("/chosen")); }, QStringLiteral("/chosen"), false},
        {"all types unticked during the run is the user's", QStringLiteral("/saved"), true, false, true,
         [](TForm1 &f) { f.cbAllTypes->setChecked(false); }, QStringLiteral("/saved"), false},
        {"no options: what the window holds", QStringLiteral("/saved"), false, false, false,
         [](TForm1 &f) {
             f.Edit1->setText(QStringLiteral("/other"));
             f.cbAllTypes->setChecked(true);
         },
         QStringLiteral("/other"), true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        freshConfig();
        Settings saved = changed();
        saved.folder = r.savedFolder;
        saved.allTypes = r.savedAllTypes;
        ASSERT_TRUE(WriteSettings(file(), saved).isEmpty());

        StartOptions options;
        if (r.folderOption)
            options.folder = given.path();
        options.allTypes = r.allTypesOption;
        RunSettings settings = run();
        TForm1 form;
        // The saved values and the options go into the window first, and the box's folder text
        // follows, in the order of a real run. What save() finds in the box is compared with what
        // was set up here.
        settings.start(form, options);
        // The show starts: the command line's folder goes into the box.
        if (r.folderOption)
            form.Edit1->setText(givenBox);
        // The options win for this run.
        if (r.folderOption)
            EXPECT_EQ(text(form.Edit1->text()), text(givenBox));
        else if (r.savedFolder)
            EXPECT_EQ(text(form.Edit1->text()), text(*r.savedFolder));
        // With nothing saved, value_or(false) leaves the option to decide: in the fourth row true
        // || false expects a ticked box, although the file ends without the value.
        EXPECT_EQ(form.cbAllTypes->isChecked(), r.allTypesOption || r.savedAllTypes.value_or(false));
        EXPECT_EQ(form.cbSheetZoom->isChecked(), *saved.sheetZoom); // the rest as saved
        if (r.during)
            r.during(form);
        form.Memo1->setPlainText(QStringLiteral("changed in the run")); // something to save
        ASSERT_TRUE(settings.save(form));

        const Settings after = ReadSettings(file()).values;
        EXPECT_EQ(after.folder, r.folderAfter);
        EXPECT_EQ(after.allTypes, r.allTypesAfter);
        // This shows that the file really was written, so a folder or tick found unchanged above
        // was kept by the save and is not just left from an untouched file.
        EXPECT_EQ(after.logoText, QStringLiteral("changed in the run"));
    }
    EXPECT_TRUE(reports.isEmpty()) << text(reports.join('\n'));
}

TEST_F(SettingsTest, DefaultsStartFreshWithoutReadingAndSaveWhatTheRunEndsWith)
{
    // Damaged as well: a file not read tells nothing.
    Settings saved = changed();
    ASSERT_TRUE(WriteSettings(file(), saved).isEmpty());
    {
        // The block ends the QSettings object, whose destructor writes the change to disk. Without
        // it the damage might not be in the file when the run starts.
        QSettings ini(file(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("startColor"), QStringLiteral("no colour"));
    }
    StartOptions options;
    options.defaults = true;
    RunSettings settings = run(true);
    // The file still holds other values that are good, such as the gold end colour, so an empty
    // result shows that it was not read at all.
    EXPECT_EQ(settings.saved(), Settings{});
    TForm1 form;
    // Taken before start(), so the comparison after it shows that starting with defaults changes
    // nothing in the window.
    const Settings defaults = TakeSettings(form);
    settings.start(form, options);
    EXPECT_EQ(TakeSettings(form), defaults);
    EXPECT_TRUE(reports.isEmpty()) << text(reports.join('\n'));

    form.cbFileName->setChecked(false);
    ASSERT_TRUE(settings.save(form));
    // The save replaces the old file's values as well: crimson's damaged successor and the old
    // folder must give way to the window's own, and the next read finds no problem.
    Settings expected = defaults;
    expected.fileName = false;
    const SettingsRead read = ReadSettings(file());
    EXPECT_EQ(read.values, expected);
    EXPECT_TRUE(read.problem.isEmpty()) << text(read.problem);
}

TEST_F(SettingsTest, DamagedFilesAreIgnoredValueByValueWithOneLine)
{
    const QByteArray good = "[General]\nfolder=/photos\nstartColor=crimson\nsheetZoom=false\n";
    QByteArray garbage;
    // 167 is odd, so each stretch of 256 bytes holds every byte value once, and the 4096 bytes
    // hold each 16 times, NUL and line ends included. The sequence starts 13, 180, 91 and is the
    // same in each run.
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 167 + 13) % 256));
    // A bad value costs just itself, while garbage or an oversized file costs everything, even the
    // good folder line in the last row. The limits are tried at their edge: a logo text of
    // MaxLogoTextLength characters is kept and one more is refused; the slash makes the huge
    // folder one character too long. The row with NULs gives its length, 15, because a plain
    // literal would end at the first NUL.
    struct Row {
        const char *name;
        QByteArray bytes;
        // A part of the line reported. Damaged keys are named in a fixed order, not the file's:
        // sheetZoom comes first in the wrong types row and is named last. The keys also differ
        // from some field names, as allPhotoTypes does from allTypes.
        const char *says; // null: nothing to say
        // Filled by position: folder, startColor and endColor come first, logoText is ninth and
        // sheetZoom tenth. A field added or moved in Settings shifts these rows.
        Settings values;  // what is kept
    } rows[] = {
        {"a whole file",
         good,
         nullptr,
         {QStringLiteral("/photos"), QStringLiteral("crimson"), {}, {}, {}, {}, {}, {}, {}, false}},
        {"an empty file", "", nullptr, {}},
        {"unknown keys beside ours",
         good + "futureChoice=7\n[Other]\nx=1\n",
         nullptr,
         {QStringLiteral("/photos"), QStringLiteral("crimson"), {}, {}, {}, {}, {}, {}, {}, false}},
        {"garbage bytes", garbage, "ignored the settings file", {}},
        {"bytes with NULs", QByteArray("\0\0\0\x01\x02 folder\0=x", 15), "ignored the settings file", {}},
        {"a colour that does not parse",
         "[General]\nstartColor=#12345\nendColor=gold\n",
         "damaged or out of range: startColor",
         {{}, {}, QStringLiteral("gold"), {}, {}, {}, {}, {}, {}, {}}},
        {"a colour the boxes do not list",
         "[General]\nendColor=nosuchcolour\nstartColor=crimson\n",
         "damaged or out of range: endColor",
         {{}, QStringLiteral("crimson"), {}, {}, {}, {}, {}, {}, {}, {}}},
        {"wrong types",
         "[General]\nsheetZoom=maybe\nroundCorners=1\nfileNameCaption=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n"
         "allPhotoTypes=true, false\nfolder=/photos\n",
         "damaged or out of range: fileNameCaption, roundCorners, allPhotoTypes, sheetZoom",
         {QStringLiteral("/photos"), {}, {}, {}, {}, {}, {}, {}, {}, {}}},
        {"a folder that is a list",
         "[General]\nfolder=/a, /b\nsheetZoom=true\n",
         "damaged or out of range: folder",
         {{}, {}, {}, {}, {}, {}, {}, {}, {}, true}},
        {"a huge logo text",
         "[General]\nlogoText=" + QByteArray(MaxLogoTextLength + 1, 'x') + "\nsheetZoom=true\n",
         "damaged or out of range: logoText",
         {{}, {}, {}, {}, {}, {}, {}, {}, {}, true}},
        {"a logo text just long enough",
         "[General]\nlogoText=" + QByteArray(MaxLogoTextLength, 'x') + "\n",
         nullptr,
         {{}, {}, {}, {}, {}, {}, {}, {}, QString(MaxLogoTextLength, QLatin1Char('x')), {}}},
        {"a huge folder",
         "[General]\nfolder=/" + QByteArray(MaxFolderLength, 'f') + "\n",
         "damaged or out of range: folder",
         {}},
        {"a folder across lines", "[General]\nfolder=/a\\nb\n", "damaged or out of range: folder", {}},
        {"a file too large to be settings",
         "[General]\nfolder=/photos\n#" + QByteArray(int(MaxSettingsFileBytes), '#') + "\n",
         "it is too large",
         {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        reports.clear();
        freshConfig();
        // This must follow freshConfig(), since the path it writes to comes from the variable set
        // there.
        writeFile(r.bytes);
        RunSettings settings = run();
        EXPECT_EQ(settings.saved(), r.values);
        if (r.says) {
            // Four damaged values in one file still make a single line. The assertion stops the
            // test here because front() on an empty list is undefined.
            ASSERT_EQ(reports.size(), 1);
            EXPECT_TRUE(reports.front().contains(QString::fromLatin1(r.says))) << text(reports.front());
            EXPECT_FALSE(reports.front().contains(QLatin1Char('\n'))) << text(reports.front());
        } else {
            EXPECT_TRUE(reports.isEmpty()) << text(reports.join('\n'));
        }
        // What was kept comes into the window; the rest keeps its default.
        TForm1 form;
        const Settings defaults = TakeSettings(form);
        settings.start(form, StartOptions{});
        const Settings now = TakeSettings(form);
        // For the colour that does not parse, startColor is absent from the kept values, so the
        // window must still show its default there.
        EXPECT_EQ(now.folder, r.values.folder ? r.values.folder : defaults.folder);
        EXPECT_EQ(now.startColor, r.values.startColor ? r.values.startColor : defaults.startColor);
        EXPECT_EQ(now.sheetZoom, r.values.sheetZoom ? r.values.sheetZoom : defaults.sheetZoom);
        // The run's end writes a whole file again.
        ASSERT_TRUE(settings.save(form));
        const SettingsRead after = ReadSettings(file());
        EXPECT_TRUE(after.problem.isEmpty()) << text(after.problem);
        // The saved file equals the window, so the default now stands where a damaged value was
        // and the next run has nothing to report.
        EXPECT_EQ(after.values, now);
    }
}

TEST_F(SettingsTest, AFileThatIsAFolderIsToldOnceAndNotRead)
{
    // This makes orbelin.conf itself a folder, which exists but cannot be opened as a file.
    ASSERT_TRUE(QDir().mkpath(file()));
    RunSettings settings = run();
    EXPECT_EQ(settings.saved(), Settings{});
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.front().contains(QStringLiteral("it cannot be read"))) << text(reports.front());
}

TEST_F(SettingsTest, AnUnwritableFolderIsToldInOneLineAndTheRunGoesOn)
{
    // Each row puts something of the wrong kind in the way instead of taking permissions away,
    // because permission bits do not stop a run as root. The last row's folder is not empty, so it
    // cannot simply be removed as an empty one could.
    struct Row {
        const char *name;
        std::function<void(const QString &config)> block; // makes the folder unwritable
    } rows[] = {
        {"the configuration folder is a file",
         [](const QString &config) {
             QDir(config).removeRecursively();
             QFile f(config);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         }},
        {"orbelin's folder is a file",
         [](const QString &config) {
             QDir().mkpath(config);
             QFile f(config + "/orbelin");
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         }},
        {"the file's name is taken by a folder",
         [this](const QString &) { ASSERT_TRUE(QDir().mkpath(file() + "/inside")); }},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        reports.clear();
        QTemporaryDir parent;
        // filePath() just joins the names, so nothing exists at this path until the row's block
        // makes it.
        const QString config = parent.filePath(QStringLiteral("config"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        // The variable must already point at the new folder, because the last row's block asks
        // file() for its path.
        r.block(config);
        RunSettings settings = run();
        const qsizetype readReports = reports.size(); // a folder in its place cannot be read either
        TForm1 form;
        settings.start(form, StartOptions{});
        form.cbRoundCorners->setChecked(false);
        EXPECT_FALSE(settings.save(form));
        // Counted from what reading reported, so each row must add exactly one line for the failed
        // save, whether or not reading had something to tell.
        ASSERT_EQ(reports.size(), readReports + 1);
        EXPECT_TRUE(reports.back().startsWith(QStringLiteral("cannot save the settings in "))) << text(reports.back());
        EXPECT_FALSE(reports.back().contains(QLatin1Char('\n')));
        EXPECT_FALSE(form.cbRoundCorners->isChecked()); // the window goes on as it was
    }
}

// No fixture is needed: the parser gets the box's folder through a callback, so no settings file
// takes part.
TEST(SettingsCommandLine, EffectAloneChecksTheFolderTheBoxStartsWith)
{
    QTemporaryDir dir;
    const QString gone = dir.filePath(QStringLiteral("gone"));
    struct Row {
        QStringList arguments;
        // Asked when --effect stands without --folder or --screensaver. The rows that do not ask
        // carry a folder that does not exist and still run, which shows that it was not checked.
        bool asked;        // the folder box's folder is asked for
        bool wantDefaults; // ... with --defaults
        // The path, and the words that name its origin in the error message.
        StartFolder box;
        bool runs;
    } rows[] = {
        {{"--effect", "wall"}, true, false, {gone, QStringLiteral("the saved folder")}, false},
        {{"--effect", "wall"}, true, false, {dir.path(), QStringLiteral("the saved folder")}, true},
        {{"--effect", "wall", "--defaults"}, true, true, {dir.path(), QStringLiteral("the Pictures folder")}, true},
        {{"--folder", dir.path(), "--effect", "wall"}, false, false, {gone, {}}, true},
        {{"--defaults"}, false, false, {gone, {}}, true},
        {{"--screensaver", "--effect", "wall"}, false, false, {gone, {}}, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.arguments.join(' ').toStdString());
        // Absent means the callback was not called, which a plain bool could not tell from a call
        // with false.
        std::optional<bool> askedWith;
        const CommandLine line =
            ParseCommandLine(QStringList{QStringLiteral("orbelin")} + r.arguments, [&](bool defaults) {
                askedWith = defaults;
                return r.box;
            });
        EXPECT_EQ(askedWith.has_value(), r.asked);
        if (r.asked)
            EXPECT_EQ(*askedWith, r.wantDefaults);
        // Without start options the program is not to run, and the text holds the reason.
        EXPECT_EQ(line.start.has_value(), r.runs) << text(line.text);
        if (line.start)
            EXPECT_EQ(line.start->defaults, r.arguments.contains(QStringLiteral("--defaults")));
        else
            EXPECT_TRUE(line.text.startsWith("no such folder: " + gone + ", the saved folder that --effect plays"))
                << text(line.text);
    }
}

int main(int argc, char **argv)
{
    // Qt picks its platform when the QApplication is made, so this has to come first. It replaces
    // a value already set, and the windows need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A runtime folder that is already given is kept; this fills in one under the temporary folder
    // when there is none.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QDir::tempPath().toLocal8Bit() + "/runtime-orbelin-tests");
    // The tests make widgets, which need a living QApplication, so it is made before they run and
    // lasts until they have finished.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
