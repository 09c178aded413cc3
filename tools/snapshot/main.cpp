// orbelin-snapshot: runs one effect headless, exactly as its button would, on a
// folder of photos, and writes PNG frames and figures.
//
//   orbelin-snapshot --effect NAME --folder DIR --seconds S --out DIR
//                    [--every S] [--from S] [--size WxH] [--seed N] [--realtime]
//                    [--sync-decode] [--adaptive] [--dump] [--checkpoints S]
//
// By default it runs as fast as it can, deterministic for a seed. --realtime
// paces program time by the wall clock at 60 frames a second like the app and
// draws every frame. Needs OpenGL: with no display it restarts itself under
// xvfb-run when that is installed.
#include "effects/framework/PrefetchPhotoSource.h"
#include "platform/clock/ClockDriver.h"
#include "platform/clock/ProgramClock.h"
#include "platform/raster/NativePath.h"
#include "platform/render/FrameStats.h"
#include "platform/render/OffscreenRender.h"
#include "tools/common/HeadlessShow.h"
#include "tools/snapshot/SceneDump.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

using namespace orb;

namespace {

int fail(const QString &message, int code = 2)
{
    std::fprintf(stderr, "orbelin-snapshot: %s\n", qPrintable(message));
    return code;
}

// Counts what the window loads.
class CountingSource : public PhotoSource {
public:
    explicit CountingSource(PhotoSource &inner) : m_inner(inner) {}
    PhotoLoadResult Load(const QString &path, const PhotoPresentation &presentation) override
    {
        PhotoLoadResult r = m_inner.Load(path, presentation);
        (r.ok() ? loaded : failures)++;
        if (r.ok() && firstPhotoMs < 0 && wall.isValid())
            firstPhotoMs = double(wall.nsecsElapsed()) / 1e6;
        return r;
    }
    double decodeMsEstimate() const override { return m_inner.decodeMsEstimate(); }
    bool KnownBad(const QString &path) const override { return m_inner.KnownBad(path); }
    void ListChanged() override { m_inner.ListChanged(); }
    void WillNeed(PhotoClient client, const ShowOptions &o, int from, const PhotoPresentation &presentation,
                  int count) override
    {
        m_inner.WillNeed(client, o, from, presentation, count);
    }
    void Forget(PhotoClient client) override { m_inner.Forget(client); }
    int loaded = 0;
    int failures = 0;
    QElapsedTimer wall;       // from the launch on
    double firstPhotoMs = -1; // wall ms from the launch to the first photo loaded

private:
    PhotoSource &m_inner;
};

int countObjects(TFmxObject *root)
{
    int n = 0;
    ForEachInTree(root, [&](TFmxObject *) { ++n; });
    return n;
}

struct Run {
    EffectWindow *window = nullptr;
    OffscreenRenderer *renderer = nullptr;
    QSize size;
    QDir out;
    QString name;
    bool dump = false;
    int shots = 0;
    int objectsPeak = 0;

    bool shoot()
    {
        ++shots;
        const QString base = out.filePath(QStringLiteral("%1-%2").arg(name).arg(shots, 4, 10, QLatin1Char('0')));
        const QImage frame = renderer->render(*window->Viewport3D1, size);
        if (frame.isNull() || !frame.save(base + QStringLiteral(".png")))
            return false;
        if (dump) {
            QFile f(base + QStringLiteral(".json"));
            if (!f.open(QIODevice::WriteOnly))
                return false;
            QJsonObject o = DumpEffectWindow(*window, size);
            o["program_seconds"] = programClock().nowMs() / 1000.0;
            f.write(QJsonDocument(o).toJson());
        }
        return true;
    }
    void sample() { objectsPeak = std::max(objectsPeak, countObjects(window->Viewport3D1)); }
};

// What the command line asks for.
struct SnapshotOptions {
    ShowArgs show;
    QString name;
    QString out;
    double every = 1;
    double firstShot = 1;
    double checkpointEvery = 0; // 0: no checkpoints
    bool realtime = false;
    bool sync = false;
    bool adaptive = false;
    bool dump = false;
};

// Reads and checks the options; nothing, with *error saying why, on a bad one.
std::optional<SnapshotOptions> readOptions(QCommandLineParser &cli, const QStringList &arguments, QString *error)
{
    cli.setApplicationDescription(
        QStringLiteral("Runs one Orbelin effect headless and writes PNG frames and stats.json."));
    cli.addHelpOption();
    AddShowOptions(cli, QStringLiteral("1280x720"));
    cli.addOptions({
        {"out", "Folder for the PNG frames and stats.json.", "DIR"},
        {"every", "Program seconds between frames written (default 1).", "S", "1"},
        {"from", "Program second of the first frame written (default: --every).", "S"},
        {"realtime", "Pace by the wall clock at 60 frames a second and draw every frame."},
        {"sync-decode", "Decode photos on the UI thread (the baseline)."},
        {"adaptive", "With --realtime: adapt the drawing quality to the frame times, as the app does (default: "
                     "full quality, so frames stay comparable)."},
        {"dump", "Write the window's state and scene beside each frame as JSON."},
        {"checkpoints", "Record peak memory and scene objects every S program seconds (in stats.json).", "S"},
    });
    cli.process(arguments);

    const std::optional<ShowArgs> show = ReadShowOptions(cli, error);
    if (!show)
        return {};
    SnapshotOptions o;
    o.show = *show;
    o.name = QString::fromLatin1(show->effect->name); // as registered, however it was written
    if (!cli.isSet("out")) {
        *error = QStringLiteral("--out is required (see --help)");
        return {};
    }
    o.out = cli.value("out");
    bool ok = false;
    o.every = cli.value("every").toDouble(&ok);
    if (!ok || o.every <= 0) {
        *error = QStringLiteral("--every must be a positive number");
        return {};
    }
    o.firstShot = o.every;
    if (cli.isSet("from")) {
        o.firstShot = cli.value("from").toDouble(&ok);
        if (!ok || o.firstShot < 0 || o.firstShot > o.show.seconds) {
            *error = QStringLiteral("--from must be a number of seconds from 0 to --seconds");
            return {};
        }
    }
    if (cli.isSet("checkpoints")) {
        o.checkpointEvery = cli.value("checkpoints").toDouble(&ok);
        if (!ok || o.checkpointEvery <= 0) {
            *error = QStringLiteral("--checkpoints must be a positive number");
            return {};
        }
    }
    o.realtime = cli.isSet("realtime");
    o.sync = cli.isSet("sync-decode");
    o.adaptive = o.realtime && cli.isSet("adaptive");
    o.dump = cli.isSet("dump");
    return o;
}

// What a run gives besides its frames.
struct Figures {
    QJsonArray checkpoints;
    std::vector<double> frameMs; // realtime: the intervals while photos show
    int lowestStep = 0;          // the lowest quality step taken (adaptive)
    int finalStep = 0;           // the quality step at the end (adaptive)
    bool writeFailed = false;
};

// Records memory and scene objects at each checkpoint program time passed.
class Checkpoints {
public:
    Checkpoints(double everySeconds, const Run &run, const CountingSource &source)
        : m_every(everySeconds), m_next(everySeconds * 1000.0), m_run(run), m_source(source)
    {
    }
    void take(QJsonArray &into)
    {
        while (m_every > 0 && programClock().nowMs() + 1e-6 >= m_next) {
            QJsonObject c;
            c["program_seconds"] = m_next / 1000.0;
            c["peak_rss_mb"] = PeakRssMb();
            c["rss_mb"] = RssMb();
            c["scene_objects_peak"] = m_run.objectsPeak;
            c["photos_loaded"] = m_source.loaded;
            into.append(c);
            m_next += m_every * 1000.0;
        }
    }

private:
    double m_every, m_next;
    const Run &m_run;
    const CountingSource &m_source;
};

// As fast as it goes: every frame of program time, a shot at each --every.
void runFast(const SnapshotOptions &o, Run &run, OffscreenRenderer &renderer, Checkpoints &checkpoints, Figures &f)
{
    // In fast mode the photos shown change completely between frames far
    // apart: the textures go after each frame rather than staying until the
    // next one has uploaded its own beside them.
    const bool dropTexturesAfterShots = o.every >= 60;
    const double endMs = o.show.seconds * 1000.0;
    double nextShotMs = o.firstShot * 1000.0;
    const auto totalFrames = std::int64_t(std::llround(o.show.seconds * ProgramClock::FramesPerSecond));
    for (std::int64_t frame = 0; frame < totalFrames; ++frame) {
        programClock().advanceFrames(1);
        run.sample();
        checkpoints.take(f.checkpoints);
        while (programClock().nowMs() + 1e-6 >= nextShotMs && nextShotMs <= endMs + 1e-6) {
            f.writeFailed |= !run.shoot();
            if (dropTexturesAfterShots)
                renderer.releaseTextures();
            nextShotMs += o.every * 1000.0;
        }
    }
}

// Paced by the wall clock like the app, drawing every frame (at most one a
// display refresh), with the frame intervals measured.
void runRealtime(const SnapshotOptions &o, QGuiApplication &app, const QElapsedTimer &wall, Run &run,
                 OffscreenRenderer &renderer, Figures &f)
{
    const double endMs = o.show.seconds * 1000.0;
    double nextShotMs = o.firstShot * 1000.0;
    QualityGovernor governor;
    ClockDriver driver(programClock());
    // A frame's time runs from the end of one drawn frame to the end of the
    // next, so it holds the drawing itself (as a display would see it).
    qint64 lastStartNs = -1;
    FrameIntervals intervals;
    const double slowMs = qEnvironmentVariableIntValue("ORBELIN_SNAPSHOT_SLOW_MS");
    driver.setRepaint([&] {
        const qint64 now = wall.nsecsElapsed();
        if (lastStartNs >= 0 && now - lastStartNs < 15'000'000)
            return; // a display shows at most one frame per refresh
        lastStartNs = now;
        run.sample();
        if (o.adaptive)
            renderer.setQuality(governor.quality());
        renderer.draw(*run.window->Viewport3D1, run.size);
        const qint64 end = wall.nsecsElapsed();
        if (const std::optional<FrameInterval> i = intervals.frame(end, programClock().holdsTotalMs())) {
            if (slowMs > 0 && i->ms > slowMs)
                std::fprintf(stderr, "slow frame: %.0f ms at %.3f s (draw %.0f ms), %d planes, %llu uploads\n", i->ms,
                             programClock().nowMs() / 1000.0, double(end - now) / 1e6, renderer.stats().planesDrawn,
                             (unsigned long long)renderer.stats().textureUploads);
            if (run.window->ShowsPhotos())
                f.frameMs.push_back(i->ms);
            if (o.adaptive && !i->held())
                governor.frame(i->ms);
            f.lowestStep = std::max(f.lowestStep, governor.step());
        }
        if (!programClock().isHeld() && programClock().nowMs() + 1e-6 >= nextShotMs && nextShotMs <= endMs + 1e-6) {
            f.writeFailed |= !run.shoot();
            nextShotMs += o.every * 1000.0;
            // Writing a PNG is not a frame of the show: the next interval
            // starts from here.
            intervals.frame(wall.nsecsElapsed(), programClock().holdsTotalMs());
        }
        if (programClock().nowMs() >= endMs && !programClock().isHeld())
            app.quit();
    });
    driver.start();
    app.exec();
    driver.stop();
    if (o.adaptive)
        f.finalStep = governor.step();
}

QJsonObject statsOf(const SnapshotOptions &o, const PlainShowOptions &list, const CountingSource &source,
                    const Run &run, const Figures &f, double launchWaitMs, const QElapsedTimer &wall)
{
    QJsonObject stats;
    stats["effect"] = o.name;
    stats["mode"] = o.realtime ? "realtime" : "fast";
    stats["decode"] = o.sync ? "sync" : "prefetch";
    stats["program_seconds"] = programClock().nowMs() / 1000.0;
    stats["frames"] = double(programClock().frameCount());
    stats["photos_in_list"] = int(list.photos.size());
    stats["photos_loaded"] = source.loaded;
    stats["load_failures"] = source.failures;
    stats["first_photo_ms"] = source.firstPhotoMs;
    stats["holds_ms_total"] = programClock().holdsTotalMs();
    stats["longest_hold_ms"] = programClock().longestHoldMs();
    // The longest the show stood still at once (every hold between two frames
    // added up), and the same without the pauses an effect asks for.
    stats["launch_wait_ms"] = launchWaitMs;
    stats["longest_stall_ms"] = programClock().longestStallMs();
    stats["longest_wait_ms"] = programClock().longestWaitStallMs();
    stats["scene_objects_peak"] = run.objectsPeak;
    stats["png_written"] = run.shots;
    stats["peak_rss_mb"] = PeakRssMb();
    stats["wall_seconds"] = double(wall.nsecsElapsed()) / 1e9;
    if (o.checkpointEvery > 0)
        stats["checkpoints"] = f.checkpoints;
    if (o.realtime) {
        stats["frame_ms_p50"] = Percentile(f.frameMs, 0.50);
        stats["frame_ms_p99"] = Percentile(f.frameMs, 0.99);
        stats["frame_ms_max"] = f.frameMs.empty() ? 0.0 : *std::max_element(f.frameMs.begin(), f.frameMs.end());
        stats["frames_drawn"] = int(f.frameMs.size());
        stats["quality"] = o.adaptive ? "adaptive" : "full";
        if (o.adaptive) {
            stats["quality_step_final"] = f.finalStep;
            stats["quality_step_lowest"] = f.lowestStep;
        }
    }
    return stats;
}

} // namespace

int main(int argc, char **argv)
{
    ReexecUnderXvfbIfNeeded(argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QuietDecoderMessages();

    // 1. The options.
    QCommandLineParser cli;
    QString error;
    const std::optional<SnapshotOptions> o = readOptions(cli, NativeArguments(argc, argv), &error);
    if (!o)
        return fail(error);
    if (o->show.seed)
        RandomSeed(*o->show.seed);
    else
        Randomize();
    QDir out(o->out);
    if (!out.mkpath("."))
        return fail(QStringLiteral("cannot make the output folder %1").arg(out.path()), 1);

    // 2. The photo list, as Load makes it, and the renderer.
    PlainShowOptions options;
    if (const QString scanError = ScanPhotos(o->show.folder, o->show.allTypes, &options); !scanError.isEmpty())
        return fail(QStringLiteral("cannot scan %1: %2").arg(DisplayPath(o->show.folder), scanError), 1);
    OffscreenRenderer renderer;
    if (!renderer.isValid())
        return fail(QStringLiteral("no OpenGL context: %1 (run under xvfb-run)").arg(renderer.errorString()), 1);
    SyncPhotoSource syncSource;
    PrefetchPhotoSource prefetch;
    CountingSource source(o->sync ? static_cast<PhotoSource &>(syncSource) : prefetch);
    if (o->realtime)
        programClock().setWaiter(std::make_shared<EventLoopWaiter>());
    else
        // Frames are seconds or hours of program time apart: a texture the
        // frame just written did not use will not be wanted by the next one.
        renderer.sceneRenderer().setTextureRetention(0, 0);

    // 3. The launch, as the effect's button does it.
    QElapsedTimer wall;
    wall.start();
    source.wall.start();
    std::unique_ptr<EffectWindow> window = LaunchEffect(*o->show.effect, &options, &source, o->show.size);
    Run run{window.get(), &renderer, o->show.size, out, o->name, o->dump};
    // What the launch itself waited for (photos a window takes at once when
    // it opens cannot have been decoded ahead); the stall figures below start
    // after it.
    const double launchWaitMs = programClock().longestWaitStallMs();
    programClock().resetStalls();

    // 4. The run.
    Figures figures;
    if (o->realtime) {
        runRealtime(*o, app, wall, run, renderer, figures);
    } else {
        Checkpoints checkpoints(o->checkpointEvery, run, source);
        runFast(*o, run, renderer, checkpoints, figures);
    }
    prefetch.shutDown(2000);

    // 5. The figures.
    const QJsonObject stats = statsOf(*o, options, source, run, figures, launchWaitMs, wall);
    QFile statsFile(out.filePath("stats.json"));
    if (!statsFile.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write %1").arg(statsFile.fileName()), 1);
    statsFile.write(QJsonDocument(stats).toJson());
    statsFile.close();
    if (figures.writeFailed)
        return fail(QStringLiteral("could not write every frame to %1").arg(out.path()), 1);
    std::printf("%s", QJsonDocument(stats).toJson().constData());
    return 0;
}
