// The scan on a thread of its own: it fills the list exactly as the scan on the
// calling thread does, one update per folder, and refuses a folder it cannot
// scan at once.
#include "app/PhotoScan.h"
#include "platform/raster/NativePath.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <utility>

#ifdef Q_OS_UNIX
#include "tests/support/RawFiles.h"

#include <sys/stat.h>
#endif

using namespace orb;

namespace {

// The list updates of a model: each one's first row and size.
struct UpdateLog {
    // The connection keeps a pointer to this object, so it must not be moved or copied away while
    // the model still sends updates. The last row is inclusive: rows 3 to 7 are logged as (3, 5).
    explicit UpdateLog(PhotoListModel *model)
    {
        QObject::connect(model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex &, int first, int last) {
            updates.emplace_back(first, last - first + 1);
        });
    }
    std::vector<std::pair<int, int>> updates;
};

// Compares the file system's own bytes, since names that are not UTF-8 could not be told apart
// reliably as converted text.
std::vector<std::string> bytesOf(const QStringList &paths)
{
    std::vector<std::string> out;
    for (const QString &path : paths)
        out.push_back(NativePathBytes(path).toStdString());
    return out;
}

// Runs the event loop until the scan has ended; false if it runs on after 10 s.
bool waitForEnd(PhotoScan &scan)
{
    // A scan that has already ended sends no further signal, and the loop would then sit out the
    // whole 10 s.
    if (scan.Running()) {
        QEventLoop loop;
        QObject::connect(&scan, &PhotoScan::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // The loop ends on the signal or on the timer, so the scan itself is asked which of the two it
    // was.
    return !scan.Running();
}

} // namespace

class ThreadedScan : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Listing, ThreadedScan, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Portable" : "Native"; });

TEST_P(ThreadedScan, FillsTheListInTheOrderAndUpdatesOfTheScanHere)
{
#ifndef Q_OS_UNIX
    GTEST_SKIP() << "links and names that are not UTF-8";
#else
    // Folders several levels deep, a folder and a file reached through links, a
    // link loop, a broken link, an unreadable folder, names that are not UTF-8,
    // folders without photos, and enough names per folder that the file
    // system's own order shows.
    test::RawTempDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray root = test::utf8Bytes(dir.path());
    // Parents stand before the folders inside them, because each one is made singly.
    for (const char *folder : {"/A", "/A/A1", "/A/A2", "/B", "/caf\xE9", "/caf\xE9/deep", "/empty", "/locked"})
        ASSERT_TRUE(test::makeRawDir(root + folder)) << folder;
    const char *files[] = {"/r.jpg",
                           "/r\xE9sum\xE9.JPG",
                           "/notes.txt",
                           "/A/a.jpg",
                           "/A/A1/x.Jpg",
                           "/A/A2/y.jpg",
                           "/B/b.jpg",
                           "/caf\xE9/\xE9t\xE9.jpg",
                           "/caf\xE9/deep/d.jpg",
                           "/empty/no.png",
                           "/locked/hidden.jpg"};
    for (const char *file : files)
        ASSERT_TRUE(test::writeRawFile(root + file)) << file;
    // Gives 40 different numbers in a scattered order: 0, 919, 838, 757 and so on. Names made in
    // rising order could hide a scan that sorts them.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(test::writeRawFile(root + "/B/" + QByteArray::number(i * 7919 % 1000) + ".jpg"));
    ASSERT_EQ(::symlink((root + "/A").constData(), (root + "/alsoA").constData()), 0);
    ASSERT_EQ(::symlink(root.constData(), (root + "/A/A1/up").constData()), 0);
    ASSERT_EQ(::symlink((root + "/B/b.jpg").constData(), (root + "/linked.jpg").constData()), 0);
    ASSERT_EQ(::symlink((root + "/gone").constData(), (root + "/broken.jpg").constData()), 0);
    // Locked only now, after its photo was written. The test compares two scans of the same tree,
    // so it also holds for a superuser, who can read the folder in both.
    ASSERT_EQ(::chmod((root + "/locked").constData(), 0), 0);

    const QString folder = PathFromNative(root);
    PhotoList here;
    here.SetPortableListing(GetParam());
    const UpdateLog hereUpdates(here.Model());
    // This scan runs on the calling thread and is complete when Load returns. Its list and updates
    // are the measure for the threaded one.
    ASSERT_TRUE(here.Load(folder).ok());

    PhotoList list;
    list.SetPortableListing(GetParam());
    const UpdateLog listUpdates(list.Model());
    PhotoScan scan(list);
    // Starts with a text of its own, so a finished signal that never came shows in the message
    // below instead of passing for a success.
    ScanStatus status{QStringLiteral("(not finished)")};
    QObject::connect(&scan, &PhotoScan::finished, [&](const ScanStatus &s) { status = s; });
    // Start only tells whether the scan could begin; how it ended comes with the finished signal,
    // which is why that is connected first.
    ASSERT_TRUE(scan.Start(folder).ok());
    ASSERT_TRUE(waitForEnd(scan));
    ::chmod((root + "/locked").constData(), 0700);

    EXPECT_TRUE(status.ok()) << status.error.toStdString();
    // Two empty lists would also be equal, so this makes sure the scan really got through the
    // tree.
    ASSERT_GT(here.Count(), 40);
    EXPECT_EQ(bytesOf(list.Items()), bytesOf(here.Items()));
    // Equal first rows and sizes mean the photos also arrived in the same portions, not just in
    // the same order.
    EXPECT_EQ(listUpdates.updates, hereUpdates.updates);
    EXPECT_EQ(scan.Found(), here.Count());
#endif
}

TEST(ThreadedScanEnd, AFolderThatVanishesOnTheWayEndsTheScanWithItsErrorAndKeepsWhatCameBefore)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char *name : {"x/1.jpg", "y/2.jpg"}) {
        ASSERT_TRUE(QDir(dir.path()).mkpath(QFileInfo(dir.filePath(QString::fromLatin1(name))).path()));
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    PhotoList list;
    PhotoScan scan(list);
    // Both folders go once the first has been read: the second is missing
    // when the scan comes to it.
    bool removed = false;
    // The hook is set before Start and acts on its first call only. Which folder is read first is
    // up to the file system, so both are removed and the other one is sure to be missing.
    scan.SetFolderHook([&] {
        if (!std::exchange(removed, true)) {
            QDir(dir.filePath(QStringLiteral("x"))).removeRecursively();
            QDir(dir.filePath(QStringLiteral("y"))).removeRecursively();
        }
    });
    ScanStatus status;
    QObject::connect(&scan, &PhotoScan::finished, [&](const ScanStatus &s) { status = s; });
    // The folder given is still there at this point, so Start succeeds and the error can only come
    // at the end.
    ASSERT_TRUE(scan.Start(dir.path()).ok());
    ASSERT_TRUE(waitForEnd(scan));
    EXPECT_FALSE(status.ok());
    EXPECT_TRUE(status.error.contains(QStringLiteral("not found"))) << status.error.toStdString();
    // The photo of the first folder stays in the list although its file is gone by now: the scan
    // does not take back what it has delivered.
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(scan.Found(), 1);
}

TEST(ThreadedScanStart, AFolderItCannotScanIsRefusedAtOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("file.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString cases[] = {
        QString(),
        dir.filePath(QStringLiteral("missing")),
        dir.filePath(QStringLiteral("file.txt")),
        dir.path() + QChar(0) + QStringLiteral("x"),
        dir.path() + QLatin1Char('/') + QString(5000, u'n'),
    };
    for (bool portable : {false, true}) {
        for (const QString &folder : cases) {
            SCOPED_TRACE(testing::Message() << (portable ? "portable " : "native ") << folder.left(80).toStdString());
            PhotoList list;
            list.SetPortableListing(portable);
            // An entry from before the call shows that a refused Start leaves the list alone,
            // unlike a failed Load, which empties it.
            list.Model()->Append({QStringLiteral("/kept.jpg")});
            PhotoScan scan(list);
            const ScanStatus status = scan.Start(folder);
            EXPECT_FALSE(status.ok());
            // Checked without running the event loop: the refusal is in the return value, and no
            // scan is left running behind it.
            EXPECT_FALSE(scan.Running());
            EXPECT_EQ(list.Items(), QStringList{QStringLiteral("/kept.jpg")});
        }
    }
}

int main(int argc, char **argv)
{
    // Made before any test runs, because the event loops and timers above need an application
    // object.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
