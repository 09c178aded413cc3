// The command line as read before any window opens: what it asks for, and the
// message and exit code of every mistake.
#include "app/CommandLine.h"
#include "effects/Effects.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace orb;

namespace {

// pictures: the Pictures folder the program would play (one that exists
// unless a case says otherwise, whatever the machine running the tests has).
CommandLine parse(QStringList arguments, const QString &pictures = QDir::tempPath())
{
    // The parser is given a whole command line, so the program's name goes first. The list is a
    // copy, and the caller's row keeps its arguments as they were.
    arguments.prepend(QStringLiteral("orbelin"));
    return ParseCommandLine(arguments, pictures);
}

} // namespace

// Each row must leave start empty, exit with 2, contain its own piece of the message and end with
// the pointer to --help. A piece may be just the tail, such as not "soon", when another row
// already checks the full wording for that option.
TEST(CommandLine, MistakesSayWhatIsWrongAndExitWithTwo)
{
    // A folder that exists, so that rows using dir.path() fail for the mistake they are about and
    // not for the folder.
    QTemporaryDir dir;
    struct Row {
        QStringList arguments;
        const char *says;
    } rows[] = {
        {{"--nosuch"}, "Unknown option 'nosuch'"},
        {{"--folder"}, "Missing value after '--folder'"},
        {{"--folder", dir.filePath("missing")}, "no such folder: "},
        {{"--effect", "nosuch"}, "unknown effect \"nosuch\"; choose one of logo, pages, sheet"},
        {{"--effect"}, "Missing value after '--effect'"},
        {{"--quit-after", "-1"}, "--quit-after must be a positive number of seconds, not \"-1\""},
        {{"--quit-after", "soon"}, "not \"soon\""},
        {{"photos"}, "no such folder: photos"}, // a bare argument is the folder
        {{dir.path(), "--effect", "spiral", "extra"}, "unexpected argument \"extra\": one folder at most"},
        {{"--folder", dir.path(), "--effect", "spiral", "extra"},
         "unexpected argument \"extra\": the folder is already given with --folder"},
        {{dir.path(), "--folder", dir.path()}, "the folder is already given with --folder"},
        {{"--effect", "wal"}, "unknown effect \"wal\""},
        {{"--cycle", "5"}, "--cycle is for screensaver mode (--screensaver)"},
        {{"--screensaver", "--cycle", "0"}, "--cycle must be a positive number of minutes, not \"0\""},
        {{"--screensaver", "--cycle", "often"}, "not \"often\""},
        {{"-window-id", "window"}, "-window-id must be a window id (0x... or decimal), not \"window\""},
        {{"--screensaver", "-window-id", "0x"}, "not \"0x\""},
        {{"-window-id"}, "Missing value after '-window-id'"},
    };
    for (const Row &r : rows) {
        // All rows share the same expectations, so a failure can be told apart only by the
        // arguments printed with it.
        SCOPED_TRACE(r.arguments.join(' ').toStdString());
        const CommandLine line = parse(r.arguments);
        EXPECT_FALSE(line.start.has_value());
        EXPECT_EQ(line.exitCode, 2);
        EXPECT_TRUE(line.text.contains(QString::fromUtf8(r.says))) << line.text.toStdString();
        EXPECT_TRUE(line.text.endsWith("(see --help)")) << line.text.toStdString();
    }
}

// Whether the Pictures folder is needed depends on the whole line: --effect wall alone fails
// without it, while the same effect with --folder or --screensaver starts.
TEST(CommandLine, AnEffectWithoutAFolderNeedsThePicturesFolder)
{
    QTemporaryDir dir;
    // Inside a fresh temporary folder and never created, so it is absent on whatever machine runs
    // the test.
    const QString missing = dir.filePath(QStringLiteral("Pictures"));
    struct Row {
        QStringList arguments;
        bool runs;
    } rows[] = {
        {{"--effect", "wall"}, false},
        {{"--effect", "wall", "--quit-after", "5"}, false},
        {{"--folder", dir.path(), "--effect", "wall"}, true}, // the Pictures folder is never read
        {{}, true},                                           // the control window only: Load tells it
        {{"--screensaver", "--effect", "wall"}, true},        // a module plays an empty show
        {{"--screensaver"}, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.arguments.join(' ').toStdString());
        const CommandLine line = parse(r.arguments, missing);
        EXPECT_EQ(line.start.has_value(), r.runs) << line.text.toStdString();
        if (!r.runs) {
            EXPECT_EQ(line.exitCode, 2);
            // A wrong --folder also begins with "no such folder: ", so the next expectation looks
            // for the words "Pictures folder" to tell the two apart.
            EXPECT_TRUE(line.text.startsWith(QStringLiteral("no such folder: ") + missing)) << line.text.toStdString();
            EXPECT_TRUE(line.text.contains(QStringLiteral("Pictures folder"))) << line.text.toStdString();
        }
    }
    // No Pictures folder named at all.
    const CommandLine unnamed = parse({"--effect", "wall"}, QString());
    // With an empty path there is none to quote, so just the refusal and its exit code are
    // checked.
    EXPECT_FALSE(unnamed.start.has_value());
    EXPECT_EQ(unnamed.exitCode, 2);
}

// Covers one-dash and two-dash spellings, and values given after a space or an equals sign. The
// rows with -root or -window-id but no --screensaver show that either one is enough to turn the
// mode on.
TEST(CommandLine, ScreensaverModeAsTheDaemonsWriteIt)
{
    QTemporaryDir dir;
    struct Row {
        QStringList arguments;
        bool root;
        const char *windowId; // null: not given
        const char *effect;   // null: none
        std::optional<double> cycle;
    } rows[] = {
        {{"--screensaver"}, false, nullptr, nullptr, DefaultCycleMinutes},
        {{"--screensaver", "--folder", dir.path(), "-root"}, true, nullptr, nullptr, DefaultCycleMinutes},
        {{"-root"}, true, nullptr, nullptr, DefaultCycleMinutes}, // -root alone is a module's line too
        {{"--screensaver", "-window-id", "0x1a00007", "--effect", "wheel"}, false, "0x1a00007", "wheel", {}},
        {{"-window-id", "27262983", "--cycle", "2.5"}, false, "27262983", nullptr, 2.5},
        {{"--screensaver", "--window-id=0x42", "--cycle", "10"}, false, "0x42", nullptr, 10.0},
        {{"--screensaver", "--root", "--effect", "top", "--cycle", "3"}, true, nullptr, "top", 3.0}, // top first

    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.arguments.join(' ').toStdString());
        const CommandLine line = parse(r.arguments);
        // An assertion that ends the test, because the lines below read through start and must not
        // do so when it is empty.
        ASSERT_TRUE(line.start.has_value()) << line.text.toStdString();
        EXPECT_TRUE(line.start->screensaver);
        EXPECT_EQ(line.start->saverRoot, r.root);
        // Null, not merely empty, stands for an option that was not given.
        EXPECT_EQ(line.start->saverWindowId.isNull(), r.windowId == nullptr);
        if (r.windowId) {
            // The id is kept as text, just as it was written: 0x1a00007 and 27262983 are the same
            // number, yet each row expects its own spelling back.
            EXPECT_EQ(line.start->saverWindowId, QLatin1String(r.windowId));
        }
        // Compares pointers, not letters, so the expected name is fetched from the effect table
        // through FindEffect() instead of using the row's literal. The result is read without a
        // check: a name in a row must be one FindEffect() knows.
        EXPECT_EQ(line.start->effect ? line.start->effect->name : nullptr,
                  r.effect ? FindEffect(QLatin1String(r.effect))->name : nullptr);
        // Without --cycle the default applies only when no effect is named: --screensaver alone
        // gives DefaultCycleMinutes, adding --effect wheel gives no value, and --effect top
        // --cycle 3 gives 3.
        EXPECT_EQ(line.start->cycleMinutes, r.cycle);
    }
    // Not a screensaver unless asked.
    const CommandLine plain = parse({"--effect", "wall"});
    ASSERT_TRUE(plain.start.has_value());
    EXPECT_FALSE(plain.start->screensaver);
    EXPECT_FALSE(plain.start->cycleMinutes.has_value());
}

// Starts from the empty line, which must run with nothing set, then adds options. The variable
// line is reused, so each block has to assert start again before reading it.
TEST(CommandLine, OptionsThatRunTheProgram)
{
    QTemporaryDir dir;
    CommandLine line = parse({});
    ASSERT_TRUE(line.start.has_value());
    EXPECT_TRUE(line.start->folder.isEmpty());
    EXPECT_EQ(line.start->effect, nullptr);
    EXPECT_FALSE(line.start->quitAfterSeconds.has_value());
    EXPECT_FALSE(line.start->allTypes);

    line = parse({"--folder", dir.path(), "--all-types"});
    ASSERT_TRUE(line.start.has_value()) << line.text.toStdString();
    EXPECT_TRUE(line.start->allTypes);

    line = parse({"--folder", dir.path(), "--effect", "wheel", "--quit-after", "2.5", "--frame-stats", "--full-quality",
                  "--sync-decode"});
    ASSERT_TRUE(line.start.has_value());
    EXPECT_EQ(line.start->folder, dir.path());
    ASSERT_NE(line.start->effect, nullptr);
    // Twelve effects are listed in all, so a form of 13 shows that this number is not a position
    // in the list.
    EXPECT_EQ(line.start->effect->form, 13);
    EXPECT_EQ(line.start->quitAfterSeconds, 2.5);
    // One expectation for three switches: when it fails, the message does not say which of them
    // was not set.
    EXPECT_TRUE(line.start->frameStats && line.start->fullQuality && line.start->syncDecode);

    // An effect alone: the folder stays unset (the folder box's folder is loaded).
    line = parse({"--effect", "logo"});
    ASSERT_TRUE(line.start.has_value());
    EXPECT_TRUE(line.start->folder.isEmpty());
    EXPECT_EQ(line.start->effect->form, 2);

    // Options of Qt's own GUI application are left to it, with their values.
    line = parse({"-platform", "offscreen", "--style=Fusion", "-reverse", "--effect", "top"});
    // Had "offscreen" not been taken as the value of -platform, it would be left as a bare
    // argument, which the parser reads as the folder.
    ASSERT_TRUE(line.start.has_value()) << line.text.toStdString();
    EXPECT_EQ(line.start->effect->form, 6);
}

// The folder comes before, after and between options, and the effect's name in mixed case; each
// must find the same table entry as the lower-case name.
TEST(CommandLine, ABareFolderAndEffectNamesInAnyCase)
{
    QTemporaryDir dir;
    struct Row {
        QStringList arguments;
        const char *effect; // null: none
        bool folder;        // the folder is dir
    } rows[] = {
        {{dir.path()}, nullptr, true},
        {{dir.path(), "--effect", "Wall"}, "wall", true},
        {{"--effect", "WALL", dir.path()}, "wall", true},
        {{"--folder", dir.path(), "--effect", "sPiRaL"}, "spiral", true},
        {{"--effect=Books"}, "books", false},
        {{"--effect", "wheel", "--all-types", dir.path()}, "wheel", true},
        {{"--screensaver", dir.path(), "--effect", "TOP"}, "top", true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.arguments.join(' ').toStdString());
        const CommandLine line = parse(r.arguments);
        ASSERT_TRUE(line.start.has_value()) << line.text.toStdString();
        // A row without a folder expects an empty one, even though parse() names a Pictures folder
        // that exists: that folder is not copied into start.
        EXPECT_EQ(line.start->folder, r.folder ? dir.path() : QString());
        EXPECT_EQ(line.start->effect ? line.start->effect->name : nullptr,
                  r.effect ? FindEffect(QLatin1String(r.effect))->name : nullptr);
    }
}

// The list wins over the rest of the line: an unknown option after it, or an effect before it,
// still gives the list and exit code 0.
TEST(CommandLine, ListEffectsPrintsEveryEffectWithALineOnIt)
{
    for (const QStringList &arguments : {QStringList{"--list-effects"}, QStringList{"--list-effects", "--nosuch"},
                                         QStringList{"--effect", "wall", "--list-effects"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const CommandLine line = parse(arguments);
        EXPECT_FALSE(line.start.has_value());
        EXPECT_EQ(line.exitCode, 0);
        // Skipping empty parts keeps a closing line break from counting as one more line.
        const QStringList lines = line.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), qsizetype(Effects().size())) << line.text.toStdString();
        // Pins the number of effects, so adding or removing one means changing this line as well.
        ASSERT_EQ(Effects().size(), 12u);
        qsizetype i = 0;
        for (const EffectInfo &e : Effects()) {
            // Lines and effects are walked side by side, so the list must also come in the table's
            // order.
            const QString &l = lines.at(i++);
            // The name, then its line, in one column for all.
            EXPECT_TRUE(l.startsWith(QLatin1String(e.name) + QLatin1Char(' '))) << l.toStdString();
            EXPECT_GT(qstrlen(e.summary), 20u) << e.name;
            EXPECT_TRUE(l.endsWith(QString::fromUtf8(e.summary))) << l.toStdString();
            // Line length less summary length is the column where the summary starts: 50
            // characters with a summary of 38 start it at 12. This relies on ASCII summaries,
            // since qstrlen() counts bytes and size() counts UTF-16 units.
            EXPECT_EQ(l.size() - qsizetype(qstrlen(e.summary)),
                      lines.front().size() - qsizetype(qstrlen(Effects().front().summary)));
        }
    }
}

TEST(CommandLine, HelpAndVersionAnswerWithExitZero)
{
    for (const char *help : {"--help", "-h", "--help-all"}) {
        // The unknown option must not turn the answer into an error: help is given with exit code
        // 0 all the same.
        const CommandLine line = parse({help, "--nosuch"});
        EXPECT_FALSE(line.start.has_value());
        EXPECT_EQ(line.exitCode, 0);
        EXPECT_TRUE(line.text.contains("--effect <NAME>")) << help;
        // What --effect does without --folder is told, and which types
        // --all-types adds.
        EXPECT_TRUE(line.text.contains("Without --folder")) << help;
        EXPECT_TRUE(line.text.contains("--all-types")) << help;
        EXPECT_TRUE(line.text.contains(".heic")) << help;
        // The bare folder, the list of effects and names in any case.
        EXPECT_TRUE(line.text.contains("[DIR]")) << help;
        EXPECT_TRUE(line.text.contains("--list-effects")) << help;
        EXPECT_TRUE(line.text.contains("in any case")) << help;
        // The names are looked up from the table, so a new effect that the help text leaves out
        // fails here.
        for (const EffectInfo &e : Effects())
            EXPECT_TRUE(line.text.contains(QLatin1String(e.name))) << e.name;
    }
    const CommandLine version = parse({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_FALSE(version.start.has_value());
    EXPECT_TRUE(version.text.endsWith('\n'));
}

// Any one of the three variables is enough to go on; the message is expected only when none of
// them is set.
TEST(CommandLine, NoDisplayIsToldBeforeQtTriesOne)
{
    struct Row {
        const char *display, *wayland, *platform;
        bool missing;
    } rows[] = {
        {"", "", "", true},
        {":0", "", "", false},
        {"", "wayland-0", "", false},
        {"", "", "offscreen", false},
    };
    for (const Row &r : rows) {
        // Starts empty and not from the system's environment, so a display on the machine running
        // the test cannot change the result.
        QProcessEnvironment env;
        // A variable whose column is empty is left out altogether, so the row tests it as unset
        // and not as set to nothing.
        for (auto [name, value] :
             {std::pair{"DISPLAY", r.display}, {"WAYLAND_DISPLAY", r.wayland}, {"QT_QPA_PLATFORM", r.platform}})
            if (*value)
                env.insert(QLatin1String(name), QLatin1String(value));
        const QString why = MissingDisplay(env);
        EXPECT_EQ(!why.isEmpty(), r.missing) << r.display << "|" << r.wayland << "|" << r.platform;
        if (r.missing) {
            // Also satisfied by WAYLAND_DISPLAY, which contains the same word.
            EXPECT_TRUE(why.contains("DISPLAY"));
        }
    }
}
