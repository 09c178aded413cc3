// The snapshot tool as a user runs it: refusals, and one short spiral run.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

#ifdef Q_OS_UNIX
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// What one run of a program leaves for the checks: its exit code, or -1 when it did not end by
// itself, and what it wrote to standard error.
struct Result {
    int code;
    QString err;
};

// Runs the tool to its end and hands back its exit code and error text. The wait blocks because no
// event loop runs here to report the end, and its two minutes replace Qt's default of 30 seconds,
// which a software-rendered run could exceed.
Result runTool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(SNAPSHOT_BIN), args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
}

// Writes n small JPEGs named p0.jpg, p1.jpg and so on; the non-UTF-8 folder test moves them by
// these names. The folder must already exist, since saving an image creates none.
void writePhotos(const QDir &dir, int n)
{
    for (int i = 0; i < n; ++i) {
        QImage img(160, 120, QImage::Format_RGB32);
        // Hues step by 40 degrees and wrap: photo 8 gets 320, photo 9 would be back at 0, so up to
        // nine photos differ in colour.
        img.fill(QColor::fromHsv(i * 40 % 360, 200, 220));
        img.save(dir.filePath(QStringLiteral("p%1.jpg").arg(i)), "JPEG");
    }
}

} // namespace

// Each row is a request with one thing wrong, paired with a piece of text the refusal must hold,
// so a row passes only when the tool names the option or value at fault.
TEST(SnapshotTool, RefusesBadRequestsClearly)
{
    QTemporaryDir tmp;
    const QString out = tmp.filePath("out");
    struct Row {
        QStringList args;
        QString says;
    };
    // Apart from the fault under test, the options keep valid values. The temporary folder really
    // exists, for instance, so the folder check cannot answer in place of the size check.
    std::vector<Row> rows = {
        {{"--folder", tmp.path(), "--seconds", "1", "--out", out}, "--effect"},
        {{"--effect", "twirl", "--folder", tmp.path(), "--seconds", "1", "--out", out}, "unknown effect"},
        {{"--effect", "spiral", "--folder", tmp.filePath("nope"), "--seconds", "1", "--out", out}, "no such folder"},
        {{"--effect", "spiral", "--folder", tmp.path(), "--seconds", "-2", "--out", out}, "--seconds"},
        {{"--effect", "spiral", "--folder", tmp.path(), "--seconds", "1", "--out", out, "--size", "big"}, "--size"},
        {{"--effect", "spiral", "--folder", tmp.path(), "--seconds", "1", "--out", out, "--every", "0"}, "--every"},
    };
    for (const Row &r : rows) {
        const Result res = runTool(r.args);
        // A crash gives -1 and is not 0 either, so the message check on the next line is what
        // tells a refusal from a crash. Both are EXPECTs, which lets the remaining rows run after
        // a failure.
        EXPECT_NE(res.code, 0) << r.args.join(' ').toStdString();
        EXPECT_TRUE(res.err.contains(r.says)) << res.err.toStdString();
    }
}

TEST(SnapshotTool, ShortSpiralRunWritesFramesDumpsAndStats)
{
    QTemporaryDir tmp;
    QDir photos(tmp.filePath("photos"));
    // Creates the folder the QDir points at; constructing a QDir does not.
    photos.mkpath(".");
    writePhotos(photos, 4);
    const QString out = tmp.filePath("out");
    // The name in any case; the files take it as registered.
    const Result res = runTool({"--effect", "Spiral", "--folder", photos.path(), "--seconds", "3", "--out", out,
                                "--size", "320x180", "--seed", "5", "--dump"});
    // Stops here on failure, with the tool's own message, because all later checks read files that
    // a failed run need not have written.
    ASSERT_EQ(res.code, 0) << res.err.toStdString();
    const QDir o(out);
    // One picture per program second, numbered from 1 with four digits: three seconds give 0001 to
    // 0003, and a 0004 would mean the run went on too long.
    for (const char *name : {"spiral-0001.png", "spiral-0002.png", "spiral-0003.png", "spiral-0003.json", "stats.json"})
        EXPECT_TRUE(o.exists(name)) << name;
    EXPECT_FALSE(o.exists("spiral-0004.png"));
    EXPECT_EQ(QImage(o.filePath("spiral-0001.png")).size(), QSize(320, 180));

    QFile f(o.filePath("stats.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject stats = QJsonDocument::fromJson(f.readAll()).object();
    for (const char *key : {"program_seconds", "frames", "photos_loaded", "load_failures", "holds_ms_total",
                            "longest_hold_ms", "scene_objects_peak", "peak_rss_mb", "wall_seconds"})
        EXPECT_TRUE(stats.contains(key)) << key;
    EXPECT_EQ(stats["effect"].toString(), "spiral");
    EXPECT_EQ(stats["program_seconds"].toDouble(), 3.0);
    // 3 program seconds at 60 frames each.
    EXPECT_EQ(stats["frames"].toDouble(), 180.0);
    // Four photos were written, so the count is limited by the running time and not by the folder.
    EXPECT_EQ(stats["photos_loaded"].toInt(), 3); // one a second

    QFile d(o.filePath("spiral-0003.json"));
    ASSERT_TRUE(d.open(QIODevice::ReadOnly));
    const QJsonObject dump = QJsonDocument::fromJson(d.readAll()).object();
    // The dump taken at second 3 has to agree with the photos_loaded figure above.
    EXPECT_EQ(dump["window"].toObject()["FDisplayImageArray"].toInt(), 3);
    EXPECT_EQ(dump["window"].toObject()["caption"].toString(), "Form5");
    EXPECT_TRUE(dump.contains("camera_world_position"));
}

namespace {

// The cameras of a dumped scene tree, depth first.
void CollectCameras(const QJsonObject &node, std::vector<QJsonObject> *cameras)
{
    // A camera is recorded and its children are still visited, so cameras nested under cameras are
    // found too.
    if (node["kind"].toString() == QLatin1String("Camera"))
        cameras->push_back(node);
    // A node without children reads as an empty array, which ends the recursion.
    for (const QJsonValue &child : node["children"].toArray())
        CollectCameras(child.toObject(), cameras);
}

} // namespace

// A frame narrower than 16:9 shows a camera with a wider vertical angle, and
// the dump says by how much; at 16:9 and wider the dump has the camera's own.
TEST(SnapshotTool, DumpsTheAngleOfViewTheFrameShapeShows)
{
    QTemporaryDir tmp;
    QDir photos(tmp.filePath("photos"));
    photos.mkpath(".");
    writePhotos(photos, 2);
    // Worked for 320x240: the aspect is 4/3, (16/9) / (4/3) is 1.3333, tan(25 degrees) times that
    // is 0.6217, and twice its arctangent is 63.742 degrees. 320x180 is exactly 16:9 and 420x180
    // is wider, so both expect no entry.
    struct Row {
        const char *size;
        double shown; // 0: not in the dump
    } rows[] = {{"320x180", 0},
                {"420x180", 0},
                // 2 atan(tan(25 degrees) * (16 / 9) / aspect) for the spiral's 50 degrees
                {"320x240", 63.7420},
                {"320x256", 67.1041}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.size);
        // A folder for each size, so a dump left by an earlier row cannot satisfy a later one.
        const QString out = tmp.filePath(QStringLiteral("out-%1").arg(r.size));
        const Result res = runTool({"--effect", "spiral", "--folder", photos.path(), "--seconds", "1", "--out", out,
                                    "--size", r.size, "--seed", "5", "--dump"});
        ASSERT_EQ(res.code, 0) << res.err.toStdString();
        QFile d(QDir(out).filePath("spiral-0001.json"));
        ASSERT_TRUE(d.open(QIODevice::ReadOnly));
        std::vector<QJsonObject> cameras;
        CollectCameras(QJsonDocument::fromJson(d.readAll()).object()["scene"].toObject(), &cameras);
        // Without this, a dump with no cameras would pass the rows that expect an absent key, as
        // the loop below would check nothing.
        ASSERT_FALSE(cameras.empty());
        int spiralCameras = 0;
        for (const QJsonObject &camera : cameras) {
            if (r.shown == 0) {
                EXPECT_FALSE(camera.contains("ShownAngleOfView")) << camera["name"].toString().toStdString();
            } else if (camera["AngleOfView"].toDouble() == 50) {
                // Only cameras at 50 degrees are compared, because the expected figures were
                // worked out from that angle.
                ++spiralCameras;
                EXPECT_NEAR(camera["ShownAngleOfView"].toDouble(), r.shown, 1e-3);
            }
        }
        // Demands at least one 50 degree camera in the narrow rows. In the other rows the counter
        // is never raised, so both sides are false.
        EXPECT_EQ(spiralCameras > 0, r.shown != 0);
    }
}

#ifdef Q_OS_UNIX
namespace {

// Runs a program with arguments given as raw bytes (QProcess would encode
// them as UTF-8); its exit code, or -1.
int runRaw(const std::vector<QByteArray> &args)
{
    // The pointers borrow the bytes held by args, which outlives the call. The list must end in a
    // null pointer.
    std::vector<char *> argv;
    for (const QByteArray &a : args)
        argv.push_back(const_cast<char *>(a.constData()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so the first argument must be a path to the program. It
    // returns an error number on failure, hence the test against 0.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    // Waiting also reaps the child. One ended by a signal has no exit code and counts as -1.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

TEST(CommandLine, AFolderWhoseNameIsNotUtf8IsTakenByItsBytes)
{
    // "café" in Latin-1, as old archives name folders.
    QTemporaryDir tmp;
    // In Latin-1 the last letter is the single byte E9, which is not valid UTF-8 on its own. The
    // path is therefore built as bytes and never passes through a QString.
    const QByteArray folder = QFile::encodeName(tmp.path()) + "/caf\xE9";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    // Qt writes the photos into a folder with a plain name first; rename then moves them by raw
    // bytes. Both folders lie in the same temporary directory, so a rename is enough.
    QDir staging(tmp.filePath("staging"));
    ASSERT_TRUE(staging.mkpath("."));
    writePhotos(staging, 3);
    for (int i = 0; i < 3; ++i) {
        const QByteArray from = QFile::encodeName(staging.filePath(QStringLiteral("p%1.jpg").arg(i)));
        ASSERT_EQ(::rename(from.constData(), (folder + "/p" + QByteArray::number(i) + ".jpg").constData()), 0);
    }
    const QByteArray out = QFile::encodeName(tmp.filePath("out"));
    EXPECT_EQ(
        runRaw({SNAPSHOT_BIN, "--effect", "spiral", "--folder", folder, "--seconds", "2", "--out", out, "--seed", "1"}),
        0);
    QFile stats(QString::fromUtf8(out) + "/stats.json");
    ASSERT_TRUE(stats.open(QIODevice::ReadOnly));
    // Exit code 0 alone would not show that the folder was read; a loaded photo does.
    EXPECT_GT(QJsonDocument::fromJson(stats.readAll()).object()["photos_loaded"].toInt(), 0);
    // The app takes it as well, and ends on time.
    EXPECT_EQ(runRaw({ORBELIN_BIN, "--folder", folder, "--effect", "spiral", "--quit-after", "1"}), 0);
    // The app must answer a missing folder with 2, which differs from the -1 of a crash or a
    // failed start.
    EXPECT_EQ(runRaw({ORBELIN_BIN, "--folder", folder + "-not-there"}), 2);
}
#endif

// --all-types takes the other photo types into the list as the control
// window's box does; without it the list is the .jpg files alone.
TEST(SnapshotTool, AllTypesTakesEveryPhotoTypeIntoTheList)
{
    QTemporaryDir tmp;
    QDir photos(tmp.filePath("photos"));
    photos.mkpath(".");
    writePhotos(photos, 2); // p0.jpg, p1.jpg
    QImage img(160, 120, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    // The capital suffix checks that types are matched without regard to case.
    ASSERT_TRUE(img.save(photos.filePath("q.PNG"), "PNG"));
    ASSERT_TRUE(img.save(photos.filePath("r.jpeg"), "JPEG"));
    ASSERT_TRUE(img.save(photos.filePath("s.bmp"), "BMP"));

    const struct {
        bool allTypes;
        // Without the option only p0.jpg and p1.jpg count. With it q.PNG and r.jpeg join them,
        // making 4; s.bmp stays out both times.
        int photos;
    } rows[] = {{false, 2}, {true, 4}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.allTypes);
        const QString out = tmp.filePath(r.allTypes ? "all" : "jpg");
        QStringList args = {"--effect", "spiral", "--folder", photos.path(), "--seconds",
                            "1",        "--out",  out,        "--size",      "160x90"};
        if (r.allTypes)
            args << "--all-types";
        const Result res = runTool(args);
        ASSERT_EQ(res.code, 0) << res.err.toStdString();
        QFile f(QDir(out).filePath("stats.json"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Reads the length of the list, not the photos loaded, since a one-second run does not get
        // through the whole list.
        EXPECT_EQ(QJsonDocument::fromJson(f.readAll()).object()["photos_in_list"].toInt(), r.photos);
    }

    // Started directly because help goes to standard output, while runTool returns standard error
    // only.
    QProcess help;
    help.start(QStringLiteral(SNAPSHOT_BIN), {"--help"});
    help.waitForFinished(60000);
    const QString text = QString::fromUtf8(help.readAllStandardOutput());
    EXPECT_TRUE(text.contains("--all-types")) << text.toStdString();
    EXPECT_TRUE(text.contains(".heic")) << text.toStdString();
}
