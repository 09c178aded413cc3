// orbelin-export: runs an effect headless, exactly as its button would, and
// writes it as an H.264 video (MP4), with music when given.
//
//   orbelin-export --effect NAME[,NAME...] --folder DIR --seconds S --out FILE.mp4
//                  [--audio FILE] [--size 1920x1080] [--fps 30|60] [--seed N]
//                  [--quality CRF] [--preset NAME] [--overwrite] [--stats]
//
// Several effects share the time equally, in the order named, with a fade
// through the background colour between two (EffectSequence). A soundtrack
// is cut to the video's length and fades out, looping when it is shorter
// (AudioTrack, AudioEncoder).
//
// Frame n of the video is the show at program time n / fps: at 60 frames a
// second every frame of the program clock, at 30 every other one. Nothing
// depends on the machine's speed, so a seed and a folder always give the same
// video. The frames are drawn, read back and encoded at once: the encoder runs
// on its own thread and frames come back from OpenGL through a ring of pixel
// buffers while the next are drawn.
//
// The video is written to a hidden file beside --out and takes its name only
// once complete: an older video there stays as it was until then, and a
// failed export leaves nothing behind. Only a regular file is ever replaced.
//
// Exit codes: 0 done; 1 the export failed on the way (no OpenGL, a scan, a
// write, a folder with no photo that can be shown); 2 refused before starting
// (a bad option, an existing file without --overwrite, a target that is not a
// regular file, a path that cannot be written, no encoder, a soundtrack that
// cannot be read or has no sound); 130 stopped by
// Ctrl-C (143 by SIGTERM) after finishing the file with the frames drawn so
// far, so it plays: under the --out name when no file was there, beside the
// older one as NAME.partial.mp4 otherwise (stderr says where). A second Ctrl-C
// quits at once, leaving the hidden file unfinished.
#include "effects/framework/PrefetchPhotoSource.h"
#include "platform/clock/ProgramClock.h"
#include "platform/desktop/HeapRelease.h"
#include "platform/raster/NativePath.h"
#include "platform/render/OffscreenRender.h"
#include "tools/common/HeadlessShow.h"
#include "tools/export/AudioEncoder.h"
#include "tools/export/AudioTrack.h"
#include "tools/export/EffectSequence.h"
#include "tools/export/EncoderThread.h"
#include "tools/export/FrameConverter.h"
#include "tools/export/FrameFade.h"
#include "tools/export/OutputFile.h"
#include "tools/export/Progress.h"
#include "tools/export/ThreadTimes.h"
#include "tools/export/VideoEncoder.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRandomGenerator>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <deque>
#include <iterator>
#include <set>
#include <unistd.h>

using namespace orb;

namespace {

constexpr int ExitFailed = 1;
constexpr int ExitRefused = 2;

// The tool speaks for itself: its own errors, one line each, and the progress
// bar. What Qt and FFmpeg would say on the way (a missing runtime folder, the
// encoder's figures) stays out of it.
void quietLibraries()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "orbelin-export: %s\n", qPrintable(message));
    });
    av_log_set_level(AV_LOG_QUIET);
}

void say(const QString &message)
{
    std::fprintf(stderr, "orbelin-export: %s\n", qPrintable(message));
}

int fail(const QString &message, int code)
{
    say(message);
    return code;
}

// The signal that stopped the export, or 0.
volatile std::sig_atomic_t g_interrupted = 0;

void onInterrupt(int signal)
{
    g_interrupted = signal;
}

// Stopped by a signal: 128 + its number, as a shell reports it (130 for Ctrl-C).
int exitInterrupted()
{
    return 128 + (g_interrupted ? int(g_interrupted) : SIGINT);
}

// The first Ctrl-C (or SIGTERM) asks the loop to stop after the frame it
// draws; the handler then gives way to the default, so a second one quits.
void catchInterrupts()
{
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Where the time of an export went.
struct Timings {
    std::int64_t frames = 0;
    double videoSeconds = 0, wallSeconds = 0;
    qint64 clockNs = 0, drawNs = 0, readbackNs = 0; // main thread, wall time
    double encoderWaitSeconds = 0;                  // main thread waiting for a free frame buffer
};

std::set<int> newThreads(const std::set<int> &before, const std::set<int> &after)
{
    std::set<int> made;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::inserter(made, made.end()));
    return made;
}

// --stats: the speed, the main thread's and the encoder thread's wall time by
// step, and the processor time of each group of threads (x264's are the ones
// the encoder made when it opened).
void printStats(const Timings &t, const FrameConverter &converter, const VideoEncoder &encoder,
                const AudioEncoder *audio, const ThreadTimes &threads, const std::set<int> &x264)
{
    std::printf("frames %lld, video %.2f s, wall %.2f s, %.2fx real time\n", (long long)t.frames, t.videoSeconds,
                t.wallSeconds, t.videoSeconds / t.wallSeconds);
    std::printf("main thread (wall s): program clock %.2f, drawing %.2f, readback %.2f (RGBA to YUV %.2f), waiting "
                "for the encoder %.2f\n",
                t.clockNs / 1e9, t.drawNs / 1e9, t.readbackNs / 1e9, converter.seconds(), t.encoderWaitSeconds);
    std::printf("encoder thread (wall s): encoder calls %.2f", encoder.encodeSeconds());
    if (audio)
        std::printf(", soundtrack %.2f", audio->seconds());
    std::printf("\n");
    const int mainThread = int(getpid());
    const auto groups = threads.byGroup([&](int tid, const QString &name) -> QString {
        if (tid == mainThread)
            return QStringLiteral("main");
        if (name.startsWith(QLatin1String("llvmpipe")))
            return QStringLiteral("llvmpipe");
        if (name == QLatin1String("orb-encode"))
            return QStringLiteral("encoder thread");
        if (x264.count(tid))
            return QStringLiteral("x264");
        if (name == QLatin1String("orbelin decode"))
            return QStringLiteral("photo decoding");
        return QStringLiteral("other");
    });
    double cpu = 0;
    QStringList parts;
    for (const auto &[group, seconds] : groups) {
        cpu += seconds;
        parts << QStringLiteral("%1 %2").arg(group).arg(seconds, 0, 'f', 2);
    }
    std::printf("processor s by thread: %s; total %.2f (%.2f cores busy)\n", qPrintable(parts.join(", ")), cpu,
                cpu / t.wallSeconds);
}

// How the frames of a video of this size are drawn: the cheapest edges
// that come as close to the full quality (4 samples a pixel) as the codec
// does. From 1280 x 720 up, plain edges: an exported wall at 1280 x 720 is
// 1.2 levels of mean difference from the full-quality picture against 0.8
// for 4 samples a pixel (1.0 against 0.7 at 1920 x 1080; the next frame is
// 2.4 away), for a quarter of the rasteriser's time. Below, 4 samples: edges
// are much of a small frame (2.6 against 1.5 at 320 x 180), and drawing it
// costs little anyway. Smoothed edges (a fringe outside each plane) come out
// further from it than plain ones at every size (1.6 at 1280 x 720), and
// llvmpipe has no anisotropic filtering (bench/export_frames_bench).
RenderQuality DrawingQuality(QSize size)
{
    const bool large = qint64(size.width()) * size.height() >= 1280 * 720;
    return large ? RenderQuality{0, 1, 1, false, true} : RenderQuality{4, 16, 1, false, true};
}

QString seconds(double s)
{
    return QString::number(s, 'f', 1) + QStringLiteral(" s");
}

} // namespace

int main(int argc, char **argv)
{
    ReexecUnderXvfbIfNeeded(argc, argv);
    KeepFreedBlocksForReuse();
    quietLibraries();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QCommandLineParser cli;
    cli.setApplicationDescription(
        QStringLiteral("Runs Orbelin effects headless, exactly as their buttons would, and writes them as an H.264 "
                       "video (MP4), with music when given."));
    const QCommandLineOption help = cli.addHelpOption();
    AddShowOptions(cli, QStringLiteral("1920x1080"),
                   QStringLiteral("Several, separated by commas (wall,spiral,top), share the time equally in that "
                                  "order, with a %1 s fade through the background colour out of one and into the next.")
                       .arg(EffectSequence::FadeSeconds));
    cli.addOptions({
        {"out", "The video file to write (MP4).", "FILE"},
        {"audio",
         QStringLiteral("Music for the video: a sound file FFmpeg reads (MP3, AAC, FLAC, Ogg, WAV...), written as "
                        "AAC. It is cut to the video's length and fades out over its last %1 s; a shorter one "
                        "plays again from its start, over a %2 s cross-fade.")
             .arg(AudioEncoder::FadeOutSeconds)
             .arg(AudioTrack::LoopCrossfadeSeconds),
         "FILE"},
        {"fps", "Frames a second: 30 (every other frame of the show) or 60 (every frame). Default 30.", "N", "30"},
        {"quality", "x264's constant rate factor, 0 (lossless) to 51; lower is better and larger. Default 20.", "CRF",
         "20"},
        {"preset",
         "x264's speed against file size: ultrafast, superfast, veryfast, faster, fast, medium, slow, "
         "slower, veryslow. Default veryfast.",
         "NAME", "veryfast"},
        {"overwrite", "Replace the file when it exists."},
        {"stats", "At the end, print where the time went."},
    });
    // By their bytes: a folder's name need not be UTF-8.
    if (!cli.parse(NativeArguments(argc, argv)))
        return fail(cli.errorText() + QStringLiteral(" (see --help)"), ExitRefused);
    if (cli.isSet(help))
        cli.showHelp(0);
    if (!cli.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument \"%1\" (see --help)").arg(cli.positionalArguments().first()),
                    ExitRefused);

    QString error;
    const std::optional<ShowArgs> show = ReadShowOptions(cli, &error, EffectCount::Several);
    if (!show)
        return fail(error, ExitRefused);
    if (!cli.isSet("out"))
        return fail(QStringLiteral("--out is required (see --help)"), ExitRefused);
    VideoSettings settings;
    settings.size = show->size;
    bool ok = false;
    settings.fps = cli.value("fps").toInt(&ok);
    if (!ok || (settings.fps != 30 && settings.fps != 60))
        return fail(QStringLiteral("--fps must be 30 or 60"), ExitRefused);
    settings.crf = cli.value("quality").toInt(&ok);
    if (!ok || settings.crf < 0 || settings.crf > 51)
        return fail(QStringLiteral("--quality must be a whole number from 0 to 51"), ExitRefused);
    settings.preset = cli.value("preset");
    const auto total = std::int64_t(std::llround(show->seconds * settings.fps));
    if (total < std::int64_t(show->effects.size()))
        return fail(QStringLiteral("--seconds must give at least one frame%1 at %2 fps")
                        .arg(show->effects.size() > 1 ? QStringLiteral(" to each effect") : QString())
                        .arg(settings.fps),
                    ExitRefused);
    const QString outPath = cli.value("out");
    const quint64 seed = show->seed ? *show->seed : QRandomGenerator::system()->generate64();
    RandomSeed(seed);

    // Refusals first, before any file exists: the encoder and its settings,
    // then the file itself.
    ThreadTimes threadTimes;
    const std::set<int> threadsBeforeEncoder = ThreadIds();
    VideoEncoder encoder;
    if (const QString e = encoder.prepare(settings); !e.isEmpty())
        return fail(e, ExitRefused);
    const std::set<int> threadsAfterEncoder = ThreadIds();
    AudioTrack track;
    std::unique_ptr<AudioEncoder> audio;
    if (cli.isSet("audio")) {
        if (const QString e = track.open(cli.value("audio")); !e.isEmpty())
            return fail(e, ExitRefused);
        audio = std::make_unique<AudioEncoder>(track);
        if (const QString e = audio->prepare(); !e.isEmpty())
            return fail(e, ExitRefused);
        encoder.setSoundtrack(audio.get());
    }
    catchInterrupts();
    OutputFile output;
    if (const QString e = output.open(outPath, cli.isSet("overwrite")); !e.isEmpty())
        return fail(e, ExitRefused);
    if (const QString e = encoder.create(output.workPath(), outPath); !e.isEmpty())
        return fail(e, ExitRefused);
    // From here a failure takes the unfinished file away with it (and only
    // that file: an older one at outPath stays).
    auto failAndRemove = [&](const QString &message) {
        output.discard();
        return fail(message, ExitFailed);
    };

    PlainShowOptions options;
    const QString folderName = cli.value("folder");
    if (const QString e = ScanPhotos(show->folder, show->allTypes, &options); !e.isEmpty())
        return failAndRemove(QStringLiteral("cannot scan %1: %2").arg(DisplayPath(folderName), e));
    if (options.photos.isEmpty())
        return failAndRemove(DescribeTally({}, folderName) + QStringLiteral(": nothing to show, no video written"));
    OffscreenRenderer renderer(0);
    if (!renderer.isValid())
        return failAndRemove(QStringLiteral("no OpenGL context: %1").arg(renderer.errorString()));
    renderer.setQuality(DrawingQuality(settings.size));
    // Every frame is drawn: textures follow the renderer's usual retention.
    PrefetchPhotoSource source;

    QElapsedTimer wall;
    wall.start();
    EffectSequence effects(show->effects, total, settings.fps);
    effects.start(&options, &source, settings.size);

    const int step = ProgramClock::FramesPerSecond / settings.fps;
    // Tests stop an export half-way as Ctrl-C would, after this many frames
    // (0: before the first).
    const char *const interruptVariable = "ORBELIN_EXPORT_INTERRUPT_AFTER";
    const std::int64_t interruptAt =
        qEnvironmentVariableIsSet(interruptVariable) ? qEnvironmentVariableIntValue(interruptVariable) : -1;
    if (interruptAt == 0)
        raise(SIGINT);
    // Every photo of the list failed and none was shown: the rest would be the
    // bare background. A look at the failures only when there are enough.
    auto nothingToShow = [&] {
        return source.failed().Count() >= int(options.photos.size()) &&
               TallyPhotos(options.photos, source.failed()).noneToShow();
    };
    bool gaveUp = false;

    ProgressBar progress(stderr);
    Timings timings;
    std::int64_t drawn = 0;
    QString drawError, convertError;
    FrameConverter converter;
    if (const QString e = converter.prepare(settings.size); !e.isEmpty())
        return failAndRemove(e);
    {
        EncoderThread encoding(encoder);
        // How each frame on its way back from OpenGL fades.
        std::deque<EffectSequence::Fade> fades;
        std::vector<std::uint8_t> faded; // a fading frame's pixels
        // The oldest frame on its way back from OpenGL, to the encoder.
        auto passOldest = [&] {
            EncoderThread::Frame frame = encoding.acquire();
            QElapsedTimer t;
            t.start();
            const EffectSequence::Fade fade = fades.front();
            fades.pop_front();
            if (!frame.frame)
                frame = YuvPicture::make(settings.size);
            bool converted = false;
            const bool read = renderer.takeFrame([&](const uchar *pixels, int bytesPerLine, QSize size) {
                // Straight from OpenGL's buffer, unless the frame fades.
                if (fade.weight > 0) {
                    faded.assign(pixels, pixels + std::size_t(bytesPerLine) * size.height());
                    FadeToColour(faded.data(), faded.size(), fade.colour, fade.weight);
                    pixels = faded.data();
                }
                converted = converter.convert(pixels, bytesPerLine, true, frame);
            });
            // (A frame that failed is encoded all the same: the loop stops and
            // the file goes.)
            if (!converted && convertError.isEmpty())
                convertError = (read ? QStringLiteral("out of memory converting frame %1")
                                     : QStringLiteral("reading frame %1 back failed"))
                                   .arg(drawn - renderer.framesInReadback() - 1);
            timings.readbackNs += t.nsecsElapsed();
            encoding.submit(std::move(frame));
        };
        QElapsedTimer t;
        for (std::int64_t n = 0; n < total && !g_interrupted && encoding.error().isEmpty() && convertError.isEmpty();
             ++n) {
            t.start();
            if (n > 0)
                programClock().advanceFrames(step);
            timings.clockNs += t.nsecsElapsed();
            if (renderer.framesInReadback() == renderer.readbackDepth())
                passOldest();
            t.start();
            TViewport3D &viewport = effects.enter(n);
            fades.push_back(effects.fade());
            if (!renderer.drawForReadback(viewport, settings.size)) {
                drawError = QStringLiteral("drawing frame %1 failed").arg(n);
                break;
            }
            timings.drawNs += t.nsecsElapsed();
            ++drawn;
            if (drawn == interruptAt)
                raise(SIGINT);
            if (nothingToShow()) {
                gaveUp = true;
                break;
            }
            progress.update(drawn, total, settings.fps, wall.nsecsElapsed() / 1e9);
            if (drawn % 30 == 0)
                threadTimes.sample();
        }
        while (renderer.framesInReadback() > 0)
            passOldest();
        threadTimes.sample();
        progress.end();
        error = encoding.finish();
        timings.encoderWaitSeconds = encoding.waitedSeconds();
    }
    source.stopDecodingAhead();
    const double wallSeconds = wall.nsecsElapsed() / 1e9;
    if (!drawError.isEmpty())
        return failAndRemove(drawError);
    if (!convertError.isEmpty())
        return failAndRemove(convertError);
    if (!error.isEmpty())
        return failAndRemove(error);
    const PhotoTally tally = TallyPhotos(options.photos, source.failed());
    if (gaveUp || tally.noneToShow())
        return failAndRemove(DescribeTally(tally, folderName) + QStringLiteral(": nothing to show, no video written"));
    if (tally.unreadable > 0)
        say(DescribeTally(tally, folderName));
    if (const QString problems = track.problems(); !problems.isEmpty())
        say(problems);

    const double videoSeconds = double(drawn) / settings.fps;
    const bool stopped = drawn < total;
    if (stopped && drawn == 0) {
        output.discard();
        return fail(QStringLiteral("stopped before the first frame; no file written"), exitInterrupted());
    }
    QString keptAt = outPath;
    if (stopped) {
        if (const QString e = output.keepCutShort(&keptAt); !e.isEmpty())
            return fail(e, ExitFailed);
        say(QStringLiteral("stopped: the video was cut short after %1 (%2 frames); it is at %3")
                .arg(seconds(videoSeconds))
                .arg(drawn)
                .arg(DisplayPath(keptAt)));
    } else if (const QString e = output.commit(); !e.isEmpty()) {
        return fail(e, ExitFailed);
    }
    if (progress.enabled() && !stopped)
        std::fprintf(stderr, "wrote %lld frames (%s at %d fps, %dx%d, seed %llu) to %s in %s: %.2fx real time\n",
                     (long long)drawn, qPrintable(seconds(videoSeconds)), settings.fps, settings.size.width(),
                     settings.size.height(), (unsigned long long)seed, qPrintable(DisplayPath(keptAt)),
                     qPrintable(seconds(wallSeconds)), videoSeconds / wallSeconds);
    if (cli.isSet("stats")) {
        timings.wallSeconds = wallSeconds;
        timings.videoSeconds = videoSeconds;
        timings.frames = drawn;
        printStats(timings, converter, encoder, audio.get(), threadTimes,
                   newThreads(threadsBeforeEncoder, threadsAfterEncoder));
    }
    return stopped ? exitInterrupted() : 0;
}
