// The photo list: which files count as photos, the order of a scan, its errors,
// the shuffle order and the photo cursor step.
#include "app/PhotoList.h"
#include "effects/framework/PhotoCursor.h"
#include "effects/framework/PhotoShuffle.h"
#include "platform/raster/NativePath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#ifdef Q_OS_UNIX
#include "tests/support/RawFiles.h"

#include <unistd.h>
#endif

using namespace orb;

namespace {

// A failed ASSERT leaves only this helper, not the test that called it, so the test goes on but is
// marked failed. The file stays empty, which is why every photo made here can count by its name
// alone.
void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// mkpath also makes missing parents and succeeds on a folder that is already there, so
// makeDir(at("A/A1")) gives both A and A/A1.
void makeDir(const QString &path)
{
    ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
}

// On Unix this makes a symbolic link and does not need the target to exist, which is how the
// dangling link below comes about. The target is passed first, the new link second.
void makeLink(const QString &target, const QString &link)
{
    ASSERT_TRUE(QFile::link(target, link)) << link.toStdString();
}

// gtest prints std::string as readable text, so a failed comparison shows the paths themselves.
std::vector<std::string> toStd(const QStringList &list)
{
    std::vector<std::string> out;
    for (const QString &s : list)
        out.push_back(s.toStdString());
    return out;
}

// Names as the file system lists them, unsorted.
QStringList listing(const QString &folder, QDir::Filters filters)
{
    // (QDir::NoSort would fall back to the QDir's own sorting, by name.)
    return QDir(folder).entryList(filters | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
}

} // namespace

// --- File names -------------------------------------------------------------

TEST(PhotoFileName, OnlyDotJpgInAnyCaseOfAToZ)
{
    struct Case {
        const char16_t *name;
        bool photo;
    };
    // ".jpg" counts although nothing stands before the dot, while "photo.jpg " fails because the
    // name ends in a space. The fullwidth J has a lower case form in Unicode, so a case-blind
    // comparison must still keep to A to Z.
    const Case cases[] = {
        {u"photo.jpg", true},  {u"photo.JPG", true},      {u"photo.jPg", true},       {u".jpg", true},
        {u"a.b.JPG", true},    {u"photo.txt.jpg", true},  {u"photo.jpeg", false},     {u"photo.jpe", false},
        {u"photo.png", false}, {u"photo.jpg.txt", false}, {u"photo", false},          {u"jpg", false},
        {u"photojpg", false},  {u"photo.jpg ", false},    {u"photo.\uFF2APG", false}, // fullwidth J
        {u"", false},
    };
    // fromUtf16 without a length reads up to the terminating zero, so the trailing space stays
    // part of the name and u"" gives an empty one.
    for (const Case &c : cases)
        EXPECT_EQ(IsPhotoFileName(QString::fromUtf16(c.name)), c.photo) << QString::fromUtf16(c.name).toStdString();
}

TEST(PhotoFileName, AllPhotoTypesAddsTheOtherTypesInAnyCaseOfAToZ)
{
    // Each row holds the answer for both settings. A name that passes with jpgOnly must pass with
    // allTypes too, since the wider setting only adds types.
    struct Case {
        const char16_t *name;
        bool jpgOnly;
        bool allTypes;
    };
    // Rows such as "photo.jpegx", "photo.xjpeg" and "photoheic" would slip through a check that
    // only looks for the letters somewhere in the name: the whole part after the last dot has to
    // match.
    const Case cases[] = {
        {u"photo.jpg", true, true},
        {u"PHOTO.JPG", true, true},
        {u"photo.jpeg", false, true},
        {u"photo.JPEG", false, true},
        {u"photo.jpe", false, true},
        {u"photo.Jpe", false, true},
        {u"photo.png", false, true},
        {u"photo.PNG", false, true},
        {u"photo.webp", false, true},
        {u"photo.WebP", false, true},
        {u"photo.heic", false, true},
        {u"photo.HEIC", false, true},
        {u"photo.heif", false, true},
        {u"photo.avif", false, true},
        {u".png", false, true},
        {u"a.b.avif", false, true},
        {u"photo.png.txt", false, false},
        {u"photo.gif", false, false},
        {u"photo.tif", false, false},
        {u"photo.jp", false, false},
        {u"photo.jpegx", false, false},
        {u"photo.xjpeg", false, false},
        {u"photoheic", false, false},
        {u"photo_png", false, false},
        {u"png", false, false},
        {u"heic", false, false},
        {u"photo.pn", false, false},
        {u"photo.webp ", false, false},
        {u"photo.\uFF30NG", false, false},  // fullwidth P
        {u"photo.h\u0130ic", false, false}, // dotted capital I
        {u"", false, false},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromUtf16(c.name);
        // Leaving the second argument out must act exactly like passing false, so callers that
        // don't ask for more types get .jpg only.
        EXPECT_EQ(IsPhotoFileName(name), c.jpgOnly) << name.toStdString();
        EXPECT_EQ(IsPhotoFileName(name, false), c.jpgOnly) << name.toStdString();
        EXPECT_EQ(IsPhotoFileName(name, true), c.allTypes) << name.toStdString();
    }
}

// --- Drive part -------------------------------------------------------------

TEST(ExtractFileDrive, DriveLetterOrServerShare)
{
    // The drive comes back as it was written, with its own case and slashes: "c:/photos" gives
    // "c:" and "//server/share/x" gives "//server/share". A server without a share gives just the
    // server, without the delimiter after it. A digit before the colon is no drive letter, so
    // "1:\\x" gives nothing.
    const std::pair<const char *, const char *> cases[] = {
        {"C:\\Users\\me\\Pictures", "C:"},
        {"c:/photos", "c:"},
        {"D:", "D:"},
        {"\\\\server\\share\\photos\\2020", "\\\\server\\share"},
        {"\\\\server\\share", "\\\\server\\share"},
        {"\\\\server\\share\\", "\\\\server\\share"},
        {"\\\\server", "\\\\server"},
        {"\\\\server\\", "\\\\server"},
        {"//server/share/x", "//server/share"},
        {"\\\\", ""},
        {"/home/me/Pictures", ""},
        {"photos", ""},
        {"1:\\x", ""},
        {"", ""},
    };
    for (const auto &[path, drive] : cases)
        EXPECT_EQ(ExtractFileDrive(QString::fromLatin1(path)).toStdString(), drive) << path;
}

// --- Scanning ---------------------------------------------------------------

// Every scan test runs on both ways of reading folders.
class ScanFolderTest : public ::testing::TestWithParam<bool> {
protected:
    // The parameter picks the way of reading folders: false for the system's own listing, true for
    // the portable one. It has to be set before a scan, so it is done here for the fixture's list;
    // tests that make a list of their own set it again.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        list.SetPortableListing(GetParam());
    }
    // Joins with exactly one slash, as root carries none at its end. The expected paths are
    // compared as text, so a doubled slash would fail them.
    QString at(const QString &relative) const { return root + QLatin1Char('/') + relative; }

    // Members are destroyed in reverse order, so the list goes before this object removes the
    // folder tree from the disk.
    QTemporaryDir dir;
    QString root;
    PhotoList list;
};

// The suffix puts the way of listing into the test name, so a failure tells which of the two
// broke.
INSTANTIATE_TEST_SUITE_P(Listing, ScanFolderTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Portable" : "Native"; });

TEST_P(ScanFolderTest, ListsPhotosByNameOnly)
{
    struct Entry {
        const char *path;
        bool isFolder;
        bool listed;
    };
    // A folder has to stand before the files inside it, because touch does not create parents.
    // "x.jpg" is a folder here: it must be walked, not listed, while the photo inside it counts.
    // Hidden files and folders are scanned like others.
    const Entry entries[] = {
        {"photo.JPG", false, true}, {"photo.jpeg", false, false},   {"photo.png", false, false},
        {".jpg", false, true},      {"x.jpg", true, false},         {"x.jpg/inside.jpg", false, true},
        {".hidden", true, false},   {".hidden/h.Jpg", false, true}, {"noext", false, false},
        {"empty", true, false},
    };
    for (const Entry &e : entries) {
        if (e.isFolder)
            makeDir(at(QString::fromLatin1(e.path)));
        else
            touch(at(QString::fromLatin1(e.path)));
    }
    ASSERT_TRUE(list.ScanFolder(root).ok());

    QStringList expected;
    for (const Entry &e : entries)
        if (e.listed)
            expected << at(QString::fromLatin1(e.path));
    // Both sides are sorted because this test is about which files are found; their order depends
    // on the file system and has tests of its own.
    QStringList got = list.Items();
    got.sort();
    expected.sort();
    EXPECT_EQ(toStd(got), toStd(expected));
}

TEST_P(ScanFolderTest, AllPhotoTypesListsTheOtherTypesToo)
{
    const char *names[] = {"a.jpg",  "b.JPEG", "c.jpe", "d.Png", "e.webp",   "f.HEIC",
                           "g.heif", "h.avif", "i.gif", "j.txt", "k.png.bak"};
    for (const char *name : names)
        touch(at(QString::fromLatin1(name)));
    // A folder whose name ends like a photo must still be entered and never listed itself, with
    // the wider setting as well.
    makeDir(at("folder.png"));
    touch(at("folder.png/inside.heic"));
    // Uses a new list for each call, so neither the setting nor the photos of one call reach the
    // next. The checks inside are EXPECTs because an ASSERT cannot be used in a function that
    // returns a value.
    const auto scanned = [&](bool allTypes) {
        PhotoList fresh;
        fresh.SetPortableListing(GetParam());
        fresh.SetAllPhotoTypes(allTypes);
        EXPECT_EQ(fresh.AllPhotoTypes(), allTypes);
        EXPECT_TRUE(fresh.Load(root).ok());
        QStringList names;
        // Cuts off the root and the slash after it, leaving names that can be compared with
        // literals: root + "/folder.png/inside.heic" becomes "folder.png/inside.heic".
        for (const QString &path : fresh.Items())
            names << path.mid(root.size() + 1);
        names.sort();
        return toStd(names);
    };
    // The fixture's list was never given the setting, so this checks the default.
    EXPECT_FALSE(list.AllPhotoTypes());
    EXPECT_EQ(scanned(false), toStd({"a.jpg"}));
    EXPECT_EQ(scanned(true), toStd({"a.jpg", "b.JPEG", "c.jpe", "d.Png", "e.webp", "f.HEIC", "folder.png/inside.heic",
                                    "g.heif", "h.avif"}));
}

TEST_P(ScanFolderTest, LinksToFilesCountBrokenLinksDoNot)
{
#ifndef Q_OS_UNIX
    GTEST_SKIP() << "symbolic links";
#endif
    makeDir(at("sub"));
    // The target is a .png, which the default setting leaves out. So the one photo found can only
    // come from the link, whose own name decides.
    touch(at("sub/real.png"));
    makeLink(at("sub/real.png"), at("linked.jpg"));
    makeLink(at("nowhere.png"), at("dangling.jpg"));
    ASSERT_TRUE(list.ScanFolder(root).ok());
    // The entry is the path of the link, not the path of the file it leads to.
    EXPECT_EQ(toStd(list.Items()), toStd({at("linked.jpg")}));
}

TEST_P(ScanFolderTest, SubfoldersFirstDepthFirstThenOwnPhotos)
{
    makeDir(at("A/A1"));
    makeDir(at("B"));
    touch(at("A/A1/a1.jpg"));
    touch(at("A/a.jpg"));
    touch(at("B/b.jpg"));
    touch(at("r.jpg"));
    ASSERT_TRUE(list.ScanFolder(root).ok());

    // A and B come in the order the file system lists them.
    const QStringList folders = listing(root, QDir::Dirs);
    // The listing is read after the scan, with no change to the folder in between, so it shows the
    // order the scan met. In both outcomes A1's photo comes before A's own, and r.jpg, which lies
    // in the root itself, comes last.
    const bool aFirst = folders.indexOf(QStringLiteral("A")) < folders.indexOf(QStringLiteral("B"));
    const QStringList expected = aFirst ? QStringList{at("A/A1/a1.jpg"), at("A/a.jpg"), at("B/b.jpg"), at("r.jpg")}
                                        : QStringList{at("B/b.jpg"), at("A/A1/a1.jpg"), at("A/a.jpg"), at("r.jpg")};
    EXPECT_EQ(toStd(list.Items()), toStd(expected));
}

TEST_P(ScanFolderTest, KeepsTheFileSystemsOrderWithinAFolder)
{
    // The files are made out of alphabetical order, so a scan that sorted by name would differ
    // from any file system that does not list by name itself.
    for (const char *name : {"m.jpg", "b.jpg", "z.jpg", "a.jpg", "k.jpg", "c.jpg", "y.jpg", "d.jpg"})
        touch(at(QString::fromLatin1(name)));
    ASSERT_TRUE(list.ScanFolder(root).ok());
    QStringList expected;
    for (const QString &name : listing(root, QDir::Files))
        expected << at(name);
    EXPECT_EQ(toStd(list.Items()), toStd(expected));
}

TEST_P(ScanFolderTest, AppendsToWhatIsThereAndLoadReplacesIt)
{
    touch(at("one.jpg"));
    ASSERT_TRUE(list.ScanFolder(root).ok());
    // A second scan of the same folder adds its photo again: one file gives two entries, since
    // photos already in the list are not checked for duplicates. Load then empties the list first
    // and leaves one.
    ASSERT_TRUE(list.ScanFolder(root).ok());
    EXPECT_EQ(list.Count(), 2);
    ASSERT_TRUE(list.Load(root).ok());
    EXPECT_EQ(toStd(list.Items()), toStd({at("one.jpg")}));
}

TEST_P(ScanFolderTest, TrailingDelimiterIsNotDoubled)
{
    makeDir(at("sub"));
    touch(at("sub/p.jpg"));
    // The folder is passed with its slash, yet the expected path has a single one: root +
    // "/sub/p.jpg".
    ASSERT_TRUE(list.ScanFolder(root + QLatin1Char('/')).ok());
    EXPECT_EQ(toStd(list.Items()), toStd({at("sub/p.jpg")}));
}

TEST_P(ScanFolderTest, FolderWithoutPhotosGivesEmptyListWithoutError)
{
    makeDir(at("a/b/c"));
    touch(at("a/b/readme.txt"));
    // Finding nothing is a success. Callers have to look at the count to tell an empty result, as
    // the status does not say it.
    const ScanStatus status = list.ScanFolder(root);
    EXPECT_TRUE(status.ok()) << status.error.toStdString();
    EXPECT_EQ(list.Count(), 0);
}

TEST_P(ScanFolderTest, LinkLoopEndsAndListsEachPhotoOnce)
{
#ifndef Q_OS_UNIX
    GTEST_SKIP() << "symbolic links";
#endif
    makeDir(at("A/deep"));
    touch(at("r.jpg"));
    touch(at("A/a.jpg"));
    touch(at("A/deep/d.jpg"));
    makeLink(root, at("A/deep/up"));         // back to the root
    makeLink(at("A"), at("alsoA"));          // a second way into A
    makeLink(at("A/deep"), at("A/deep/me")); // a folder linking to itself
    ASSERT_TRUE(list.ScanFolder(root).ok());

    // A can be reached as "A" or "alsoA", and whichever the file system lists first gives the
    // paths. Only the file names are the same either way. A folder entered twice would show here
    // as a repeated name.
    QStringList names;
    for (const QString &path : list.Items())
        names << QFileInfo(path).fileName();
    names.sort();
    EXPECT_EQ(toStd(names), toStd({"a.jpg", "d.jpg", "r.jpg"}));
}

TEST_P(ScanFolderTest, UnreadableFolderListsAsEmpty)
{
#ifdef Q_OS_UNIX
    // The superuser can read a folder whatever its permissions, so the locked folder would be
    // listed and the test would fail for no fault of the scan.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop the superuser";
#endif
    makeDir(at("locked"));
    touch(at("locked/hidden.jpg"));
    touch(at("open.jpg"));
    // Taking away all permissions has to come after the file inside was made, as nothing can be
    // created in the folder afterwards.
    QFile::setPermissions(at("locked"), QFileDevice::Permissions());
    const ScanStatus status = list.ScanFolder(root);
    // Given back straight after the scan and before the checks, since the temporary folder could
    // not be removed with a locked one inside.
    QFile::setPermissions(at("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(status.ok()) << status.error.toStdString();
    EXPECT_EQ(toStd(list.Items()), toStd({at("open.jpg")}));
    // A subfolder that cannot be read is counted, not reported as an error, and the scan goes on
    // to the root's own photo.
    EXPECT_EQ(status.unreadableFolders, 1);
}

TEST_P(ScanFolderTest, BadFolderStopsWithErrorAndKeepsEarlierPhotos)
{
    touch(at("file.txt"));
    touch(at("kept.jpg"));
    const QString cases[] = {
        QString(),                                     // empty
        at("missing"),                                 // does not exist
        at("missing/deeper"),                          // below one that does not exist
        at("file.txt"),                                // a file, not a folder
        root + QChar(0) + QStringLiteral("x"),         // malformed
        root + QLatin1Char('/') + QString(5000, u'n'), // too long for the system
    };
    for (const QString &folder : cases) {
        // The last step of each round leaves the list empty, so every round loads the one photo
        // again before trying the bad folder.
        ASSERT_TRUE(list.Load(root).ok());
        const ScanStatus status = list.ScanFolder(folder);
        // Only the first 80 characters are printed, to keep the 5000-letter name out of the
        // message.
        EXPECT_FALSE(status.ok()) << folder.left(80).toStdString();
        EXPECT_FALSE(status.error.isEmpty());
        EXPECT_EQ(toStd(list.Items()), toStd({at("kept.jpg")}));

        // ScanFolder leaves the list as it was when the folder is bad, but Load empties it first.
        // So a failed Load loses the photos that were there.
        EXPECT_FALSE(list.Load(folder).ok());
        EXPECT_EQ(list.Count(), 0);
    }
}

TEST(ScanFolderNames, NamesThatAreNotUtf8KeepTheirBytes)
{
#ifndef Q_OS_UNIX
    GTEST_SKIP() << "file names are bytes on Unix only";
#else
    // Latin-1 names, as old archives hold them: byte E9 is "é" there and no
    // UTF-8 at all. (Only the system's own listing keeps such names; QDir
    // decodes them lossily.)
    test::RawTempDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray root = test::utf8Bytes(dir.path());
    const QByteArray folder = root + "/caf\xE9";
    // A hex escape takes in every hex digit that follows it. These names work because the next
    // letters, t and s, are none; a name with a letter from a to f right after \xE9 would need the
    // string split there.
    const QByteArray inFolder = folder + "/\xE9t\xE9.jpg";
    const QByteArray atRoot = root + "/r\xE9sum\xE9.JPG";
    // Shown on screen, this name and the one above look the same, but their bytes differ. Both
    // must be in the list as two separate files.
    const QByteArray utf8Twin = root + "/r\xC3\xA9sum\xC3\xA9.JPG"; // what a lossy decoding would confuse
    ASSERT_TRUE(test::makeRawDir(folder));
    ASSERT_TRUE(test::writeRawFile(inFolder));
    ASSERT_TRUE(test::writeRawFile(atRoot));
    ASSERT_TRUE(test::writeRawFile(utf8Twin));

    PhotoList list;
    list.SetPortableListing(false);
    const struct {
        const char *what;
        QByteArray scanned;
        std::vector<QByteArray> listed;
    } cases[] = {
        {"below a plain folder", root, {inFolder, atRoot, utf8Twin}},
        {"the folder itself", folder, {inFolder}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ScanStatus status = list.Load(PathFromNative(c.scanned));
        ASSERT_TRUE(status.ok()) << status.error.toStdString();
        std::vector<std::string> got, expected;
        // The bytes are compared as hex text, so the two spellings of é stay apart and a failure
        // shows exactly which byte changed.
        for (const QString &path : list.Items())
            got.push_back(NativePathBytes(path).toHex(' ').toStdString());
        for (const QByteArray &path : c.listed)
            expected.push_back(path.toHex(' ').toStdString());
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected);
        // The list view shows the names readably.
        for (int row = 0; row < list.Count(); ++row)
            EXPECT_EQ(list.Model()->index(row).data().toString(), DisplayPath(list.At(row)));
    }
    // The list still holds the result of the last round, the scan of the folder itself, so row 0
    // is its only photo.
    EXPECT_TRUE(
        list.Model()->index(0).data().toString().endsWith(QString::fromUtf8("caf\xC3\xA9/\xC3\xA9t\xC3\xA9.jpg")));

    // A missing folder is named readably in the error.
    const ScanStatus missing = list.Load(PathFromNative(root + "/gone\xE9"));
    EXPECT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error.contains(QString::fromUtf8("gone\xC3\xA9"))) << missing.error.toStdString();
#endif
}

TEST_P(ScanFolderTest, OneListUpdatePerFolderWithPhotos)
{
    for (const char *folder : {"p", "q", "r"}) {
        makeDir(at(QString::fromLatin1(folder)));
        for (int i = 0; i < 5; ++i)
            touch(at(QStringLiteral("%1/%2.jpg").arg(QLatin1String(folder)).arg(i)));
    }
    // Neither this folder nor the root holds photos of its own, so neither may cause an update.
    // That leaves three inserts for p, q and r with five rows each, 15 in all.
    makeDir(at("none"));
    int inserts = 0;
    QObject::connect(list.Model(), &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    ASSERT_TRUE(list.ScanFolder(root).ok());
    EXPECT_EQ(inserts, 3);
    EXPECT_EQ(list.Model()->rowCount(), 15);
}

// --- Shuffle ----------------------------------------------------------------

namespace {
// Gives the scripted draws in turn and records what it was asked for.
struct ScriptedRandom {
    std::deque<int> draws;
    std::vector<int> asked;
    // The function keeps a pointer to this object, which therefore has to outlive it and stay in
    // place. Each request is recorded before the draw, and a script that has run out gives 0, so
    // surplus requests show up in asked.
    std::function<int(int)> fn()
    {
        return [this](int n) {
            asked.push_back(n);
            int r = 0;
            if (!draws.empty()) {
                r = draws.front();
                draws.pop_front();
            }
            return r;
        };
    }
};
} // namespace

TEST(RandomImagesOrder, SwapsEachPositionWithADrawFromNMinusOne)
{
    struct Case {
        int n;
        std::deque<int> draws;
        std::vector<int> order;
    };
    // Each position in turn swaps with the drawn one. For n = 3 and draws 1, 0, 1 the order goes
    // from 0 1 2 to 1 0 2, then back to 0 1 2, then to 0 2 1.
    const Case cases[] = {
        {0, {}, {}}, {1, {0}, {0}}, {2, {0, 0}, {1, 0}}, {3, {1, 0, 1}, {0, 2, 1}}, {4, {2, 0, 1, 2}, {1, 0, 3, 2}},
    };
    for (const Case &c : cases) {
        ScriptedRandom random{c.draws, {}};
        EXPECT_EQ(RandomImagesOrder(c.n, random.fn()), c.order) << "n=" << c.n;
        // There is one request per position, each with the bound n - 1: for n = 4 that is 3, 3, 3,
        // 3. One photo still asks once, with 0. For n = 0 the list is empty, and max only keeps
        // the unused value from being -1.
        EXPECT_EQ(random.asked, std::vector<int>(std::size_t(c.n), std::max(c.n - 1, 0))) << "n=" << c.n;
    }
}

TEST(RandomImagesOrder, ProgramGeneratorNeverLeavesTheLastInPlace)
{
    // The partner is drawn from 0..n-2: two photos always swap, and the last
    // position never keeps its entry.
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        // Seeding in each round makes the draws repeatable, so a failing round fails again in the
        // next run.
        RandomSeed(seed);
        EXPECT_EQ(RandomImagesOrder(2), (std::vector<int>{1, 0}));
        std::vector<int> order = RandomImagesOrder(6);
        // No earlier step can touch position 5, as partners come from 0 to 4. Entry 5 therefore
        // waits there until the last step, which always moves it away.
        EXPECT_NE(order.back(), 5);
        // Sorted, the order must be 0 to 5 again: no photo is lost or shown twice.
        std::sort(order.begin(), order.end());
        EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    }
    EXPECT_EQ(RandomImagesOrder(1), std::vector<int>{0});
    EXPECT_TRUE(RandomImagesOrder(0).empty());
}

TEST(PhotoListShuffle, ReordersThroughTheScratchListInOneUpdate)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        touch(dir.filePath(QString::fromLatin1(name)));
    PhotoList list;
    ASSERT_TRUE(list.Load(dir.path()).ok());
    // The starting order is the file system's, so it is read here and the expected order is given
    // by index into it.
    const QStringList before = list.Items();

    int resets = 0, inserts = 0;
    // Connected only after Load, so that the updates from loading are not counted.
    QObject::connect(list.Model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(list.Model(), &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    // The same draws as the n = 4 case above, which give the order 1, 0, 3, 2.
    ScriptedRandom random{{2, 0, 1, 2}, {}};
    list.RandomImages(random.fn());

    const QStringList expected{before[1], before[0], before[3], before[2]};
    EXPECT_EQ(toStd(list.Items()), toStd(expected));
    EXPECT_EQ(toStd(list.ScratchModel()->Items()), toStd(expected));
    // A shuffle reaches the view as one reset. Refilling the list photo by photo would show up as
    // inserts.
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(inserts, 0);
}

TEST(PhotoListShuffle, EmptyListDrawsNothing)
{
    PhotoList list;
    ScriptedRandom random;
    list.RandomImages(random.fn());
    EXPECT_TRUE(random.asked.empty());
    EXPECT_EQ(list.Count(), 0);
}

TEST(PhotoListItems, OutsideTheListIsEmpty)
{
    PhotoList list;
    // The path goes straight into the model and no such file has to exist, as At only reads the
    // list.
    list.Model()->Append({QStringLiteral("/p/a.jpg")});
    EXPECT_EQ(list.At(0), QStringLiteral("/p/a.jpg"));
    EXPECT_TRUE(list.At(1).isEmpty());
    EXPECT_TRUE(list.At(-1).isEmpty());
}

// --- Photo cursor -----------------------------------------------------------

namespace {
// Holds the photo count and tallies the reshuffles without reordering anything. The other
// overrides return fixed values that no test here looks at.
class CountingOptions : public ShowOptions {
public:
    explicit CountingOptions(int count) : count(count) {}
    int count;
    int reshuffles = 0;
    int PhotoCount() const override { return count; }
    QString PhotoAt(int) const override { return {}; }
    void RandomImages() override { ++reshuffles; }
    bool FileNameCaption() const override { return true; }
    bool FileDateTimeCaption() const override { return true; }
    bool DateTakenCaption() const override { return false; }
    bool RoundCorners() const override { return true; }
    bool SheetZoom() const override { return true; }
    QString LogoText() const override { return {}; }
    TAlphaColor StartColor() const override { return 0; }
    TAlphaColor EndColor() const override { return 0; }
};
} // namespace

TEST(NextImage, AdvancesAndReshufflesAtTheEnd)
{
    struct Case {
        int count, cursor, after, reshuffles;
    };
    const Case cases[] = {
        {5, 0, 1, 0}, {5, 3, 4, 0}, {5, 4, 0, 1}, // last photo: reshuffle, back to 0
        {1, 0, 0, 1},                             // one photo: every step reshuffles
        {0, 0, 0, 1},                             // empty list: back to 0, no loop
        {3, 9, 0, 1},                             // beyond the end after a reload
    };
    for (const Case &c : cases) {
        // New options for each case, so the tally starts at 0. NextImage changes the cursor in
        // place.
        CountingOptions options(c.count);
        int cursor = c.cursor;
        NextImage(cursor, options);
        EXPECT_EQ(cursor, c.after) << c.count << "/" << c.cursor;
        EXPECT_EQ(options.reshuffles, c.reshuffles) << c.count << "/" << c.cursor;
    }
}

TEST(NextImage, OnePhotoReshufflesOnEveryCall)
{
    // One options object serves all four calls, so the tally has to grow by exactly one each time.
    // The cursor alone would not show a missed reshuffle, as it stays at 0 anyway.
    CountingOptions options(1);
    int cursor = 0;
    for (int call = 1; call <= 4; ++call) {
        NextImage(cursor, options);
        EXPECT_EQ(cursor, 0);
        EXPECT_EQ(options.reshuffles, call);
    }
}
