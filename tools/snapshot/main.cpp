// orbelin-snapshot: runs one effect headless, exactly as its button would, on a
// folder of photos, and writes PNG frames and figures.
//
//   orbelin-snapshot --effect NAME --folder DIR --seconds S --out DIR
//                    [--every S] [--from S] [--size WxH] [--seed N] [--realtime]
//                    [--sync-decode] [--adaptive] [--dump]
//
// By default it runs as fast as it can, deterministic for a seed. --realtime
// paces program time by the wall clock at 60 frames a second like the app and
// draws every frame. Needs OpenGL: with no display it restarts itself under
// xvfb-run when that is installed.
#include "effects/framework/PrefetchPhotoSource.h"
#include "platform/clock/ClockDriver.h"
#include "platform/clock/ProgramClock.h"
#include "platform/render/FrameStats.h"
#include "platform/raster/NativePath.h"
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
    PhotoLoadResult Load(const QString &path, PhotoFit fit) override
    {
        PhotoLoadResult r = m_inner.Load(path, fit);
        (r.ok() ? loaded : failures)++;
        if (r.ok() && firstPhotoMs < 0 && wall.isValid())
            firstPhotoMs = double(wall.nsecsElapsed()) / 1e6;
        return r;
    }
    double decodeMsEstimate() const override { return m_inner.decodeMsEstimate(); }
    bool KnownBad(const QString &path) const override { return m_inner.KnownBad(path); }
    void ListChanged() override { m_inner.ListChanged(); }
    void WillNeed(const void *client, const ShowOptions &o, int from, PhotoFit fit, int count) override
    {
        m_inner.WillNeed(client, o, from, fit, count);
    }
    void Forget(const void *client) override { m_inner.Forget(client); }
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
            QJsonObject o = DumpEffectWindow(*window);
            o["program_seconds"] = programClock().nowMs() / 1000.0;
            f.write(QJsonDocument(o).toJson());
        }
        return true;
    }
    void sample() { objectsPeak = std::max(objectsPeak, countObjects(window->Viewport3D1)); }
};

} // namespace

int main(int argc, char **argv)
{
    ReexecUnderXvfbIfNeeded(argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QuietDecoderMessages();
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Runs one Orbelin effect headless and writes PNG frames and stats.json."));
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
    cli.process(NativeArguments(argc, argv)); // a folder's name need not be UTF-8

    QString error;
    const std::optional<ShowArgs> show = ReadShowOptions(cli, &error);
    if (!show)
        return fail(error);
    if (!cli.isSet("out"))
        return fail(QStringLiteral("--out is required (see --help)"));
    const QString name = cli.value("effect");
    const double seconds = show->seconds;
    const QSize size = show->size;
    bool ok = false;
    const double every = cli.value("every").toDouble(&ok);
    if (!ok || every <= 0)
        return fail(QStringLiteral("--every must be a positive number"));
    double firstShot = every;
    if (cli.isSet("from")) {
        firstShot = cli.value("from").toDouble(&ok);
        if (!ok || firstShot < 0 || firstShot > seconds)
            return fail(QStringLiteral("--from must be a number of seconds from 0 to --seconds"));
    }
    if (show->seed)
        RandomSeed(*show->seed);
    else
        Randomize();
    QDir out(cli.value("out"));
    if (!out.mkpath("."))
        return fail(QStringLiteral("cannot make the output folder %1").arg(out.path()), 1);

    // The photo list, as Load makes it.
    PlainShowOptions options;
    if (const QString scanError = ScanPhotos(show->folder, &options); !scanError.isEmpty())
        return fail(QStringLiteral("cannot scan %1: %2").arg(DisplayPath(show->folder), scanError), 1);

    OffscreenRenderer renderer;
    if (!renderer.isValid())
        return fail(QStringLiteral("no OpenGL context: %1 (run under xvfb-run)").arg(renderer.errorString()), 1);

    double checkpointEvery = 0;
    if (cli.isSet("checkpoints")) {
        checkpointEvery = cli.value("checkpoints").toDouble(&ok);
        if (!ok || checkpointEvery <= 0)
            return fail(QStringLiteral("--checkpoints must be a positive number"));
    }
    const bool realtime = cli.isSet("realtime");
    const bool sync = cli.isSet("sync-decode");
    const bool adaptive = realtime && cli.isSet("adaptive");
    QualityGovernor governor;
    int lowestStep = 0;
    SyncPhotoSource syncSource;
    PrefetchPhotoSource prefetch;
    CountingSource source(sync ? static_cast<PhotoSource &>(syncSource) : prefetch);
    if (realtime)
        programClock().setWaiter(std::make_shared<EventLoopWaiter>());
    else
        // Frames are seconds or hours of program time apart: a texture the
        // frame just written did not use will not be wanted by the next one.
        renderer.sceneRenderer().setTextureRetention(0, 0);
    // In fast mode the photos shown change completely between frames far
    // apart: the textures go after each frame rather than staying until the
    // next one has uploaded its own beside them.
    const bool dropTexturesAfterShots = !realtime && every >= 60;

    QElapsedTimer wall;
    wall.start();
    source.wall.start();
    std::unique_ptr<EffectWindow> window = LaunchEffect(*show->effect, &options, &source, size);
    Run run{window.get(), &renderer, size, out, name, cli.isSet("dump")};
    // What the launch itself waited for (photos a window takes at once when
    // it opens cannot have been decoded ahead); the stall figures below start
    // after it.
    const double launchWaitMs = programClock().longestWaitStallMs();
    programClock().resetStalls();

    const double endMs = seconds * 1000.0;
    double nextShotMs = firstShot * 1000.0;
    bool writeFailed = false;
    std::vector<double> frameMs;
    QJsonArray checkpoints;
    double nextCheckpointMs = checkpointEvery * 1000.0;
    auto checkpoint = [&] {
        while (checkpointEvery > 0 && programClock().nowMs() + 1e-6 >= nextCheckpointMs) {
            QJsonObject c;
            c["program_seconds"] = nextCheckpointMs / 1000.0;
            c["peak_rss_mb"] = PeakRssMb();
            c["rss_mb"] = RssMb();
            c["scene_objects_peak"] = run.objectsPeak;
            c["photos_loaded"] = source.loaded;
            checkpoints.append(c);
            nextCheckpointMs += checkpointEvery * 1000.0;
        }
    };

    if (!realtime) {
        const auto totalFrames = std::int64_t(std::llround(seconds * ProgramClock::FramesPerSecond));
        for (std::int64_t f = 0; f < totalFrames; ++f) {
            programClock().advanceFrames(1);
            run.sample();
            checkpoint();
            while (programClock().nowMs() + 1e-6 >= nextShotMs && nextShotMs <= endMs + 1e-6) {
                writeFailed |= !run.shoot();
                if (dropTexturesAfterShots)
                    renderer.releaseTextures();
                nextShotMs += every * 1000.0;
            }
        }
    } else {
        ClockDriver driver(programClock());
        // A frame's time runs from the end of one drawn frame to the end of
        // the next, so it holds the drawing itself (as a display would see it).
        qint64 lastStartNs = -1, lastEndNs = -1;
        const double slowMs = qEnvironmentVariableIntValue("ORBELIN_SNAPSHOT_SLOW_MS");
        double lastHolds = 0;
        driver.setRepaint([&] {
            const qint64 now = wall.nsecsElapsed();
            if (lastStartNs >= 0 && now - lastStartNs < 15'000'000)
                return; // a display shows at most one frame per refresh
            lastStartNs = now;
            run.sample();
            if (adaptive)
                renderer.setQuality(governor.quality());
            renderer.draw(*window->Viewport3D1, size);
            const qint64 end = wall.nsecsElapsed();
            if (lastEndNs >= 0) {
                const double ms = double(end - lastEndNs) / 1e6;
                if (slowMs > 0 && ms > slowMs)
                    std::fprintf(stderr, "slow frame: %.0f ms at %.3f s (draw %.0f ms), %d planes, %llu uploads\n", ms,
                                 programClock().nowMs() / 1000.0, double(end - now) / 1e6,
                                 renderer.stats().planesDrawn, (unsigned long long)renderer.stats().textureUploads);
                if (window->ShowsPhotos())
                    frameMs.push_back(ms);
                if (adaptive && programClock().holdsTotalMs() == lastHolds)
                    governor.frame(ms);
                lowestStep = std::max(lowestStep, governor.step());
            }
            lastEndNs = end;
            lastHolds = programClock().holdsTotalMs();
            if (!programClock().isHeld() && programClock().nowMs() + 1e-6 >= nextShotMs && nextShotMs <= endMs + 1e-6) {
                writeFailed |= !run.shoot();
                nextShotMs += every * 1000.0;
                lastEndNs = wall.nsecsElapsed(); // writing a PNG is not a frame of the show
            }
            if (programClock().nowMs() >= endMs && !programClock().isHeld())
                app.quit();
        });
        driver.start();
        app.exec();
        driver.stop();
    }
    prefetch.shutDown(2000);

    QJsonObject stats;
    stats["effect"] = name;
    stats["mode"] = realtime ? "realtime" : "fast";
    stats["decode"] = sync ? "sync" : "prefetch";
    stats["program_seconds"] = programClock().nowMs() / 1000.0;
    stats["frames"] = double(programClock().frameCount());
    stats["photos_in_list"] = int(options.photos.size());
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
    if (checkpointEvery > 0)
        stats["checkpoints"] = checkpoints;
    if (realtime) {
        stats["frame_ms_p50"] = Percentile(frameMs, 0.50);
        stats["frame_ms_p99"] = Percentile(frameMs, 0.99);
        stats["frame_ms_max"] = frameMs.empty() ? 0.0 : *std::max_element(frameMs.begin(), frameMs.end());
        stats["frames_drawn"] = int(frameMs.size());
        stats["quality"] = adaptive ? "adaptive" : "full";
        if (adaptive) {
            stats["quality_step_final"] = governor.step();
            stats["quality_step_lowest"] = lowestStep;
        }
    }
    QFile statsFile(out.filePath("stats.json"));
    if (!statsFile.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write %1").arg(statsFile.fileName()), 1);
    statsFile.write(QJsonDocument(stats).toJson());
    statsFile.close();
    if (writeFailed)
        return fail(QStringLiteral("could not write every frame to %1").arg(out.path()), 1);
    std::printf("%s", QJsonDocument(stats).toJson().constData());
    return 0;
}
