// The video export as a user runs it: a short export read back with
// libavformat, its frames against the snapshot tool's picture of the same
// moment, the same seed twice, the refusals, exports that fail or are stopped
// over an older video, folders whose photos cannot be read, a soundtrack read
// back from the file, and several effects in one video.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <functional>
#include <numbers>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

namespace {

struct Result {
    int code;
    QString out;
    QString err;
};

// childSetup runs in the child before the program starts (limits, signals).
Result runTool(const char *program, const QStringList &args, const QProcessEnvironment &env = {},
               const std::function<void()> &childSetup = {})
{
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    if (childSetup)
        p.setChildProcessModifier(childSetup);
    p.start(QString::fromUtf8(program), args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// What libavformat and libavcodec make of a video file.
struct Video {
    QString error;
    QString codec;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    QSize size;
    AVRational averageRate{0, 1}, baseRate{0, 1};
    std::int64_t framesInIndex = 0;
    double seconds = 0;             // the file's duration
    std::vector<double> frameTimes; // seconds, in the order shown
    std::vector<QImage> frames;     // RGB, BT.709 as written
    QByteArray framesHash;          // of every decoded YUV plane
};

Video readVideo(const QString &path)
{
    Video v;
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) {
        v.error = "cannot open";
        return v;
    }
    const AVCodec *decoder = nullptr;
    const int index = format ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0) : -1;
    if (avformat_find_stream_info(format, nullptr) < 0 || index < 0) {
        v.error = "no video stream";
        avformat_close_input(&format);
        return v;
    }
    AVStream *stream = format->streams[index];
    v.codec = QString::fromLatin1(avcodec_get_name(stream->codecpar->codec_id));
    v.pixelFormat = AVPixelFormat(stream->codecpar->format);
    v.size = QSize(stream->codecpar->width, stream->codecpar->height);
    v.averageRate = stream->avg_frame_rate;
    v.baseRate = stream->r_frame_rate;
    v.framesInIndex = stream->nb_frames;
    v.seconds = double(format->duration) / AV_TIME_BASE;

    AVCodecContext *codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, stream->codecpar);
    avcodec_open2(codec, decoder, nullptr);
    SwsContext *toRgb = sws_getContext(v.size.width(), v.size.height(), v.pixelFormat, v.size.width(), v.size.height(),
                                       AV_PIX_FMT_RGB24, SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                       nullptr, nullptr);
    const int *bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(toRgb, bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    auto receive = [&] {
        while (avcodec_receive_frame(codec, frame) == 0) {
            v.frameTimes.push_back(double(frame->best_effort_timestamp) * av_q2d(stream->time_base));
            QImage rgb(v.size, QImage::Format_RGB888);
            uint8_t *dst[] = {rgb.bits()};
            const int dstStride[] = {int(rgb.bytesPerLine())};
            sws_scale(toRgb, frame->data, frame->linesize, 0, v.size.height(), dst, dstStride);
            v.frames.push_back(rgb);
            for (int plane = 0; plane < 3; ++plane) {
                const int rows = plane == 0 ? frame->height : (frame->height + 1) / 2;
                const int bytes = plane == 0 ? frame->width : (frame->width + 1) / 2;
                for (int y = 0; y < rows; ++y)
                    hash.addData(QByteArrayView(frame->data[plane] + y * frame->linesize[plane], bytes));
            }
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(codec, packet) >= 0)
            receive();
        av_packet_unref(packet);
    }
    avcodec_send_packet(codec, nullptr);
    receive();
    v.framesHash = hash.result();
    av_frame_free(&frame);
    av_packet_free(&packet);
    sws_freeContext(toRgb);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return v;
}

// The mean difference in brightness (BT.709 luma, levels of 255) of two
// pictures of one size. Brightness is what the video keeps at full
// resolution; colour has half, so colour edges differ by more.
double meanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB888), y = b.convertToFormat(QImage::Format_RGB888);
    if (x.size() != y.size())
        return 255;
    auto luma = [](const uchar *p) { return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]; };
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar *p = x.constScanLine(row), *q = y.constScanLine(row);
        for (int i = 0; i < x.width(); ++i)
            sum += std::abs(luma(p + 3 * i) - luma(q + 3 * i));
    }
    return sum / (double(x.width()) * x.height());
}

// What libavformat and libavcodec make of a file's sound.
struct Sound {
    QString error;
    QString codec;
    int rate = 0;
    double streamSeconds = 0;   // the stream's duration, as the file says
    std::vector<float> samples; // decoded, the channels averaged

    double seconds() const { return rate ? double(samples.size()) / rate : 0; }
    // The root mean square between two times (seconds; negative: from the end).
    double level(double from, double to) const
    {
        const double length = seconds();
        auto at = [&](double t) {
            return std::clamp<std::size_t>(std::size_t(std::max(0.0, (t < 0 ? length + t : t) * rate)), 0,
                                           samples.size());
        };
        const std::size_t a = at(from), b = at(to);
        double sum = 0;
        for (std::size_t i = a; i < b; ++i)
            sum += double(samples[i]) * samples[i];
        return b > a ? std::sqrt(sum / double(b - a)) : 0;
    }
};

Sound readSound(const QString &path)
{
    Sound s;
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) {
        s.error = "cannot open";
        return s;
    }
    const AVCodec *decoder = nullptr;
    const int index = avformat_find_stream_info(format, nullptr) < 0
                          ? -1
                          : av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (index < 0) {
        s.error = "no audio stream";
        avformat_close_input(&format);
        return s;
    }
    AVStream *stream = format->streams[index];
    s.codec = QString::fromLatin1(avcodec_get_name(stream->codecpar->codec_id));
    s.rate = stream->codecpar->sample_rate;
    s.streamSeconds = double(stream->duration) * av_q2d(stream->time_base);
    AVCodecContext *codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, stream->codecpar);
    avcodec_open2(codec, decoder, nullptr);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    auto receive = [&] {
        while (avcodec_receive_frame(codec, frame) == 0) {
            const int channels = frame->ch_layout.nb_channels;
            for (int i = 0; i < frame->nb_samples; ++i) {
                float sum = 0;
                for (int c = 0; c < channels; ++c)
                    sum += reinterpret_cast<const float *>(frame->extended_data[c])[i];
                s.samples.push_back(sum / float(channels));
            }
        }
    };
    if (codec->sample_fmt != AV_SAMPLE_FMT_FLTP)
        s.error = "not planar floats";
    while (s.error.isEmpty() && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(codec, packet) >= 0)
            receive();
        av_packet_unref(packet);
    }
    avcodec_send_packet(codec, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return s;
}

// A sine tone at half the full scale: what the sound fixtures play.
double tone(std::int64_t sample, int rate)
{
    return 0.5 * std::sin(2 * std::numbers::pi * 440 * double(sample) / rate);
}

// The tone as a WAV file (16-bit PCM), written byte by byte.
QByteArray toneWav(double seconds, int rate, int channels)
{
    const auto frames = std::int64_t(seconds * rate);
    QByteArray pcm;
    for (std::int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            const auto v = qint16(std::lround(tone(i, rate) * 32767));
            pcm.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
        }
    auto le = [](quint32 v, int bytes) {
        QByteArray b;
        for (int i = 0; i < bytes; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
        return b;
    };
    return "RIFF" + le(36 + quint32(pcm.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(channels, 2) +
           le(rate, 4) + le(rate * channels * 2, 4) + le(channels * 2, 2) + le(16, 2) + "data" +
           le(quint32(pcm.size()), 4) + pcm;
}

// The tone, mono, encoded as FLAC with libavcodec. False when it could not be.
bool writeToneFlac(const QString &path, double seconds, int rate)
{
    const AVCodec *encoder = avcodec_find_encoder(AV_CODEC_ID_FLAC);
    AVFormatContext *format = nullptr;
    if (!encoder || avformat_alloc_output_context2(&format, nullptr, "flac", nullptr) < 0)
        return false;
    AVCodecContext *c = avcodec_alloc_context3(encoder);
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    c->sample_rate = rate;
    av_channel_layout_default(&c->ch_layout, 1);
    c->time_base = AVRational{1, rate};
    AVStream *stream = avformat_new_stream(format, nullptr);
    AVFrame *frame = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    bool ok = avcodec_open2(c, encoder, nullptr) >= 0 && avcodec_parameters_from_context(stream->codecpar, c) >= 0 &&
              avio_open(&format->pb, QFile::encodeName(path).constData(), AVIO_FLAG_WRITE) >= 0 &&
              avformat_write_header(format, nullptr) >= 0;
    auto drain = [&] {
        while (ok && avcodec_receive_packet(c, packet) == 0) {
            av_packet_rescale_ts(packet, c->time_base, stream->time_base);
            packet->stream_index = 0;
            ok = av_write_frame(format, packet) >= 0;
            av_packet_unref(packet);
        }
    };
    const auto total = std::int64_t(seconds * rate);
    for (std::int64_t at = 0; ok && at < total; at += c->frame_size) {
        frame->format = c->sample_fmt;
        frame->sample_rate = rate;
        frame->nb_samples = int(std::min<std::int64_t>(c->frame_size, total - at));
        av_channel_layout_default(&frame->ch_layout, 1);
        ok = av_frame_get_buffer(frame, 0) >= 0;
        for (int i = 0; ok && i < frame->nb_samples; ++i)
            reinterpret_cast<qint16 *>(frame->data[0])[i] = qint16(std::lround(tone(at + i, rate) * 32767));
        frame->pts = at;
        ok = ok && avcodec_send_frame(c, frame) >= 0;
        av_frame_unref(frame);
        drain();
    }
    ok = ok && avcodec_send_frame(c, nullptr) >= 0;
    drain();
    ok = ok && av_write_trailer(format) >= 0;
    if (format->pb)
        avio_closep(&format->pb);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    avformat_free_context(format);
    return ok;
}

// How far the pixels of a picture stray from its mean colour: the largest
// difference in any channel (0: one flat colour). *mean: that colour.
int colourSpread(const QImage &picture, QColor *mean = nullptr)
{
    const QImage x = picture.convertToFormat(QImage::Format_RGB888);
    double sum[3] = {};
    for (int row = 0; row < x.height(); ++row)
        for (int i = 0; i < 3 * x.width(); ++i)
            sum[i % 3] += x.constScanLine(row)[i];
    const double pixels = double(x.width()) * x.height();
    const int m[3] = {int(std::lround(sum[0] / pixels)), int(std::lround(sum[1] / pixels)),
                      int(std::lround(sum[2] / pixels))};
    int spread = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int i = 0; i < 3 * x.width(); ++i)
            spread = std::max(spread, std::abs(x.constScanLine(row)[i] - m[i % 3]));
    if (mean)
        *mean = QColor(m[0], m[1], m[2]);
    return spread;
}

// How far a colour lies from the straight line between two others (levels).
double distanceFromLine(QColor c, QColor a, QColor b)
{
    const double p[3] = {double(c.red() - a.red()), double(c.green() - a.green()), double(c.blue() - a.blue())};
    const double d[3] = {double(b.red() - a.red()), double(b.green() - a.green()), double(b.blue() - a.blue())};
    const double t =
        std::clamp((p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 0.0, 1.0);
    return std::hypot(p[0] - t * d[0], p[1] - t * d[1], p[2] - t * d[2]);
}

// Where an MP4 file's index (moov) lies against its frames (mdat): the
// top-level boxes in order.
// Everything in a folder, hidden files too.
QStringList folderEntries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList topLevelBoxes(const QString &path)
{
    QFile f(path);
    QStringList boxes;
    if (!f.open(QIODevice::ReadOnly))
        return boxes;
    while (!f.atEnd()) {
        const qint64 start = f.pos();
        const QByteArray head = f.read(8);
        if (head.size() < 8)
            break;
        quint64 size = 0;
        for (char c : head.left(4))
            size = (size << 8) | uchar(c);
        if (size == 1) { // a 64-bit size follows
            size = 0;
            for (char c : f.read(8))
                size = (size << 8) | uchar(c);
        }
        boxes << QString::fromLatin1(head.mid(4, 4));
        if (size < 8 || !f.seek(start + qint64(size)))
            break;
    }
    return boxes;
}

class ExportTool : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_tmp = new QTemporaryDir;
        QDir photos(s_tmp->filePath("photos"));
        photos.mkpath(".");
        // Lighter at the top: a frame upside down shows.
        for (int i = 0; i < 4; ++i) {
            QImage img(160, 120, QImage::Format_RGB32);
            img.fill(QColor::fromHsv(i * 70 % 360, 200, 160));
            for (int y = 0; y < 40; ++y)
                std::fill_n(reinterpret_cast<QRgb *>(img.scanLine(y)), img.width(), qRgb(250, 250, 250));
            img.save(photos.filePath(QStringLiteral("p%1.jpg").arg(i)), "JPEG");
        }
    }
    static void TearDownTestSuite()
    {
        delete s_video;
        s_video = nullptr;
        delete s_tmp;
    }
    // Two seconds of the wall at 320x180, 30 frames a second (a second in,
    // its photos fill the middle of the frame).
    static Result exportVideo(const QString &out, const QStringList &more = {}, const QProcessEnvironment &env = {},
                              const std::function<void()> &childSetup = {})
    {
        return runTool(EXPORT_BIN,
                       QStringList{"--effect", "wall", "--folder", s_tmp->filePath("photos"), "--seconds", "2",
                                   "--size", "320x180", "--seed", "5", "--out", out} +
                           more,
                       env, childSetup);
    }
    // The export most tests look at (show.mp4), made once.
    static const Result &video()
    {
        if (!s_video)
            s_video = new Result(exportVideo(s_tmp->filePath("show.mp4")));
        return *s_video;
    }
    static QTemporaryDir *s_tmp;
    static Result *s_video;
};
QTemporaryDir *ExportTool::s_tmp = nullptr;
Result *ExportTool::s_video = nullptr;

TEST_F(ExportTool, TwoSecondsReadBackWithExactFramesSizeAndRate)
{
    ASSERT_EQ(video().code, 0) << video().err.toStdString();
    // Not a terminal: nothing to say.
    EXPECT_TRUE(video().out.isEmpty()) << video().out.toStdString();
    EXPECT_TRUE(video().err.isEmpty()) << video().err.toStdString();

    const Video v = readVideo(s_tmp->filePath("show.mp4"));
    ASSERT_TRUE(v.error.isEmpty()) << v.error.toStdString();
    EXPECT_EQ(v.codec, "h264");
    EXPECT_EQ(v.pixelFormat, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(v.size, QSize(320, 180));
    EXPECT_EQ(v.frames.size(), 60u);
    EXPECT_EQ(v.framesInIndex, 60);
    EXPECT_EQ(av_cmp_q(v.averageRate, AVRational{30, 1}), 0) << v.averageRate.num << "/" << v.averageRate.den;
    EXPECT_EQ(av_cmp_q(v.baseRate, AVRational{30, 1}), 0) << v.baseRate.num << "/" << v.baseRate.den;
    EXPECT_NEAR(v.seconds, 2.0, 1.0 / 30);
    // Frame n is shown at n / 30 s.
    ASSERT_EQ(v.frameTimes.size(), 60u);
    for (std::size_t n = 0; n < v.frameTimes.size(); ++n)
        EXPECT_NEAR(v.frameTimes[n], n / 30.0, 0.25 / 30) << "frame " << n;
    // Fast start: the index comes before the frames.
    const QStringList boxes = topLevelBoxes(s_tmp->filePath("show.mp4"));
    ASSERT_TRUE(boxes.contains("moov") && boxes.contains("mdat")) << boxes.join(' ').toStdString();
    EXPECT_LT(boxes.indexOf("moov"), boxes.indexOf("mdat")) << boxes.join(' ').toStdString();
}

TEST_F(ExportTool, FrameMatchesTheSnapshotOfTheSameMoment)
{
    ASSERT_EQ(video().code, 0) << video().err.toStdString();
    const QString snaps = s_tmp->filePath("snaps");
    const Result snap = runTool(SNAPSHOT_BIN, {"--effect", "wall", "--folder", s_tmp->filePath("photos"), "--seconds",
                                               "1", "--size", "320x180", "--seed", "5", "--out", snaps});
    ASSERT_EQ(snap.code, 0) << snap.err.toStdString();
    const QImage picture(QDir(snaps).filePath("wall-0001.png")); // program time 1 s
    ASSERT_FALSE(picture.isNull());

    const Video v = readVideo(s_tmp->filePath("show.mp4"));
    ASSERT_EQ(v.frames.size(), 60u);
    // Frame 30 is 1 s: the same picture within the codec's error, and closer
    // to it than the frames just before and after. (Upside down it would be
    // off by about 60 levels, a frame early or late by 2.5 or more.)
    const double same = meanDifference(v.frames[30], picture);
    EXPECT_LT(same, 2.0);
    EXPECT_LT(same, meanDifference(v.frames[29], picture));
    EXPECT_LT(same, meanDifference(v.frames[31], picture));
}

// From 1280 x 720 up the export draws cheaper edges than the snapshot's 4
// samples a pixel: its frames still match the full-quality picture within
// about the codec's own error. Measured at this size: 0.8 levels with 4
// samples a pixel, 1.2 with plain edges, 1.6 with smoothed ones, 2.4 and more
// for the frames before and after.
TEST_F(ExportTool, LargeFrameStaysCloseToTheFullQualityPicture)
{
    const QString out = s_tmp->filePath("large.mp4");
    const Result res = exportVideo(out, {"--seconds", "1.1", "--size", "1280x720"});
    ASSERT_EQ(res.code, 0) << res.err.toStdString();
    const QString snaps = s_tmp->filePath("large-snaps");
    const Result snap = runTool(SNAPSHOT_BIN, {"--effect", "wall", "--folder", s_tmp->filePath("photos"), "--seconds",
                                               "1", "--size", "1280x720", "--seed", "5", "--out", snaps});
    ASSERT_EQ(snap.code, 0) << snap.err.toStdString();
    const QImage picture(QDir(snaps).filePath("wall-0001.png"));
    ASSERT_FALSE(picture.isNull());

    const Video v = readVideo(out);
    ASSERT_EQ(v.frames.size(), 33u);
    const double same = meanDifference(v.frames[30], picture);
    EXPECT_LT(same, 1.5);
    EXPECT_LT(same, meanDifference(v.frames[29], picture));
    EXPECT_LT(same, meanDifference(v.frames[31], picture));
}

TEST_F(ExportTool, SixtyFramesASecondTakesEveryFrame)
{
    ASSERT_EQ(video().code, 0) << video().err.toStdString();
    const QString out = s_tmp->filePath("sixty.mp4");
    const Result res = exportVideo(out, {"--seconds", "1", "--fps", "60"});
    ASSERT_EQ(res.code, 0) << res.err.toStdString();
    const Video v = readVideo(out), thirty = readVideo(s_tmp->filePath("show.mp4"));
    ASSERT_EQ(v.frames.size(), 60u);
    EXPECT_EQ(av_cmp_q(v.averageRate, AVRational{60, 1}), 0) << v.averageRate.num << "/" << v.averageRate.den;
    EXPECT_NEAR(v.seconds, 1.0, 1.0 / 60);
    ASSERT_GE(thirty.frames.size(), 30u);
    // Frame 50 at 60 fps is frame 25 at 30 (5/6 s); frame 51 lies between.
    const double same = meanDifference(v.frames[50], thirty.frames[25]);
    EXPECT_LT(same, 2.0);
    EXPECT_LT(same, meanDifference(v.frames[51], thirty.frames[25]));
}

TEST_F(ExportTool, SameSeedGivesTheSameFrames)
{
    ASSERT_EQ(video().code, 0) << video().err.toStdString();
    const Result again = exportVideo(s_tmp->filePath("again.mp4"));
    ASSERT_EQ(again.code, 0) << again.err.toStdString();
    const Video a = readVideo(s_tmp->filePath("show.mp4")), b = readVideo(s_tmp->filePath("again.mp4"));
    ASSERT_EQ(a.frames.size(), b.frames.size());
    EXPECT_EQ(a.framesHash, b.framesHash);
}

TEST_F(ExportTool, RefusesWithOneLineAndExitTwo)
{
    const QString existing = s_tmp->filePath("existing.mp4");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    const QString notAFolder = s_tmp->filePath("plain-file");
    {
        QFile f(notAFolder);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Row {
        QString out;
        QStringList more;
        QString says;
    };
    const std::vector<Row> rows = {
        {existing, {}, "--overwrite"},
        {notAFolder + "/show.mp4", {}, "cannot write"},
        {s_tmp->filePath("no-such-folder/show.mp4"), {}, "cannot write"},
        {s_tmp->filePath("bad.mp4"), {"--fps", "25"}, "--fps"},
        {s_tmp->filePath("bad.mp4"), {"--quality", "52"}, "--quality"},
        {s_tmp->filePath("bad.mp4"), {"--size", "321x180"}, "even"},
        {s_tmp->filePath("bad.mp4"), {"--bogus"}, "bogus"},
        // Beyond its bound a length names the bound.
        {s_tmp->filePath("bad.mp4"), {"--seconds", "1e9"}, "--seconds must be a positive number of at most 1000000"},
        {s_tmp->filePath("bad.mp4"), {"--seconds", "-1"}, "at most 1000000"},
        // One bad name in a list is named.
        {s_tmp->filePath("bad.mp4"), {"--effect", "wall,bogus,top"}, "unknown effect \"bogus\""},
        {s_tmp->filePath("bad.mp4"), {"--effect", "wall,spiral,top", "--seconds", "0.05"}, "each effect"},
    };
    for (const Row &r : rows) {
        const Result res = exportVideo(r.out, r.more);
        const std::string what = (r.out + ' ' + r.more.join(' ')).toStdString();
        EXPECT_EQ(res.code, 2) << what << ": " << res.err.toStdString();
        EXPECT_TRUE(res.err.contains(r.says)) << what << ": " << res.err.toStdString();
        EXPECT_EQ(res.err.count('\n'), 1) << what << ": " << res.err.toStdString();
    }
    for (const char *name : {"bad.mp4", "no-such-folder"})
        EXPECT_FALSE(QFile::exists(s_tmp->filePath(name))) << name;
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "mine");
}

// A target that is there and is no regular file (a device, a fifo, a folder, a
// link to one) is refused even with --overwrite, and left as it was.
TEST_F(ExportTool, RefusesATargetThatIsNotARegularFile)
{
    const QString dir = s_tmp->filePath("odd");
    ASSERT_TRUE(QDir().mkpath(dir + "/folder"));
    const QString fifo = dir + "/fifo.mp4";
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(fifo, dir + "/to-fifo.mp4"));
    ASSERT_TRUE(QFile::link(dir + "/folder", dir + "/to-folder.mp4"));
    ASSERT_TRUE(QFile::link("/dev/null", dir + "/to-null.mp4"));
    ASSERT_TRUE(QFile::link(dir + "/missing.mp4", dir + "/dangling.mp4"));
    const QStringList before = folderEntries(dir);

    struct Row {
        QString out;
        QString says;
    };
    const std::vector<Row> rows = {
        {"/dev/null", "not a regular file"},
        {fifo, "not a regular file"},
        {dir + "/to-fifo.mp4", "not a regular file"},
        {dir + "/to-null.mp4", "not a regular file"},
        {dir + "/folder", "is a folder"},
        {dir + "/to-folder.mp4", "is a folder"},
        {dir + "/dangling.mp4", "link"},
    };
    for (const Row &r : rows) {
        const Result res = exportVideo(r.out, {"--overwrite"});
        EXPECT_EQ(res.code, 2) << r.out.toStdString() << ": " << res.err.toStdString();
        EXPECT_TRUE(res.err.contains(r.says)) << r.out.toStdString() << ": " << res.err.toStdString();
        EXPECT_EQ(res.err.count('\n'), 1) << r.out.toStdString() << ": " << res.err.toStdString();
    }
    EXPECT_EQ(folderEntries(dir), before);
    struct stat st {};
    ASSERT_EQ(lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(QFileInfo(dir + "/to-fifo.mp4").symLinkTarget(), fifo);
    EXPECT_TRUE(QFileInfo(dir + "/folder").isDir());
    EXPECT_TRUE(folderEntries(dir + "/folder").isEmpty());
    EXPECT_TRUE(QFileInfo("/dev/null").exists());
}

// The older video a failed or stopped export would replace stays as it was;
// a stopped export keeps what it drew under the target's name when nothing
// was there, beside the older video otherwise. Nothing else is left behind.
TEST_F(ExportTool, FailedOrStoppedExportLeavesTheOlderVideo)
{
    ASSERT_EQ(video().code, 0) << video().err.toStdString();
    const Video full = readVideo(s_tmp->filePath("show.mp4"));
    ASSERT_GE(full.frames.size(), 12u);
    // A file may grow to 8 KB: the disk is full after the header.
    const auto diskFull = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{8192, 8192};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    struct Row {
        const char *what;
        bool older;                 // an older video is there (and --overwrite given)
        const char *interruptAfter; // frames, or none
        bool full;
        QString seconds;
        int code;
        std::size_t frames; // in the video kept, 0: none kept
        const char *keptAs; // where it is kept
        QStringList says;   // on stderr
    };
    const std::vector<Row> rows = {
        {"complete over an older video", true, nullptr, false, "2", 0, 60, "show.mp4", {}},
        {"disk full over an older video", true, nullptr, true, "600", 1, 0, nullptr, {"cannot write"}},
        {"disk full, nothing there", false, nullptr, true, "600", 1, 0, nullptr, {"cannot write"}},
        {"stopped before the first frame over an older video",
         true,
         "0",
         false,
         "600",
         130,
         0,
         nullptr,
         {"before the first frame"}},
        {"stopped after 12 frames, nothing there",
         false,
         "12",
         false,
         "600",
         130,
         12,
         "show.mp4",
         {"cut short", "show.mp4"}},
        {"stopped after 12 frames over an older video",
         true,
         "12",
         false,
         "600",
         130,
         12,
         "show.partial.mp4",
         {"cut short", "show.partial.mp4"}},
    };
    int i = 0;
    for (const Row &r : rows) {
        const QString dir = s_tmp->filePath(QStringLiteral("kept-%1").arg(i++));
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString out = dir + "/show.mp4";
        if (r.older)
            writeFile(out, "older");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (r.interruptAfter)
            env.insert("ORBELIN_EXPORT_INTERRUPT_AFTER", r.interruptAfter);
        QStringList more{"--seconds", r.seconds};
        if (r.older)
            more << "--overwrite";
        const Result res = exportVideo(out, more, env, r.full ? std::function<void()>(diskFull) : nullptr);
        SCOPED_TRACE(r.what);
        EXPECT_EQ(res.code, r.code) << res.err.toStdString();
        for (const QString &s : r.says)
            EXPECT_TRUE(res.err.contains(s)) << res.err.toStdString();

        QStringList expected;
        if (r.older && !(r.keptAs && QString(r.keptAs) == "show.mp4"))
            expected << "show.mp4";
        if (r.keptAs)
            expected << r.keptAs;
        expected.removeDuplicates();
        expected.sort();
        EXPECT_EQ(folderEntries(dir), expected);
        if (r.older && QString(r.keptAs) != "show.mp4") {
            EXPECT_EQ(readFile(out), "older");
        }
        if (r.keptAs) {
            const Video v = readVideo(dir + "/" + r.keptAs);
            ASSERT_TRUE(v.error.isEmpty()) << v.error.toStdString();
            ASSERT_EQ(v.frames.size(), r.frames);
            EXPECT_NEAR(v.seconds, r.frames / 30.0, 1.0 / 30);
            // The same show as the full export, frame for frame.
            for (std::size_t n : {std::size_t(0), r.frames - 1})
                EXPECT_LT(meanDifference(v.frames[n], full.frames[n]), 3.0) << "frame " << n;
        }
    }
}

// A folder with no photo that can be shown gives no video of the bare
// background: it says what it found and fails; a few bad photos among good
// ones are counted and the video is made.
TEST_F(ExportTool, SaysHowManyPhotosCouldNotBeRead)
{
    const QString empty = s_tmp->filePath("no-photos");
    const QString broken = s_tmp->filePath("broken-photos");
    const QString mixed = s_tmp->filePath("mixed-photos");
    for (const QString &d : {empty, broken, mixed})
        ASSERT_TRUE(QDir().mkpath(d));
    writeFile(broken + "/a.jpg", "not a photo");
    writeFile(broken + "/b.jpg", QByteArray());
    writeFile(broken + "/c.jpg", QByteArray("\xff\xd8\xff\xe0 cut short", 14));
    for (int i = 0; i < 4; ++i)
        QFile::copy(s_tmp->filePath(QStringLiteral("photos/p%1.jpg").arg(i)),
                    mixed + QStringLiteral("/p%1.jpg").arg(i));
    writeFile(mixed + "/x.jpg", "not a photo");

    struct Row {
        QString folder;
        QString seconds;
        int code;
        QStringList says; // on one line of stderr
    };
    // A long export of nothing to show ends as soon as every photo failed.
    const std::vector<Row> rows = {
        {empty, "600", 1, {"0 photos found", "no video written"}},
        {broken, "600", 1, {"3 photos found", "3 could not be read", "no video written"}},
        {mixed, "10", 0, {"5 photos found", "1 could not be read"}},
    };
    for (const Row &r : rows) {
        const QString outDir = r.folder + "-video";
        ASSERT_TRUE(QDir().mkpath(outDir));
        const Result res = runTool(EXPORT_BIN, {"--effect", "wall", "--folder", r.folder, "--seconds", r.seconds,
                                                "--size", "320x180", "--seed", "5", "--out", outDir + "/show.mp4"});
        SCOPED_TRACE(r.folder.toStdString());
        EXPECT_EQ(res.code, r.code) << res.err.toStdString();
        EXPECT_EQ(res.err.count('\n'), 1) << res.err.toStdString();
        for (const QString &s : r.says)
            EXPECT_TRUE(res.err.contains(s)) << res.err.toStdString();
        EXPECT_EQ(folderEntries(outDir), r.code == 0 ? QStringList{"show.mp4"} : QStringList{});
    }
}

} // namespace

namespace {

// --all-types takes the other photo types into the list as the control
// window's box does; the line the export says (a damaged photo makes it say
// one) counts them.
TEST_F(ExportTool, AllTypesTakesEveryPhotoTypeIntoTheList)
{
    const QString folder = s_tmp->filePath("typed-photos");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::copy(s_tmp->filePath("photos/p0.jpg"), folder + "/a.jpg");
    writeFile(folder + "/x.jpg", "not a photo");
    QImage img(160, 120, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    ASSERT_TRUE(img.save(folder + "/b.png", "PNG"));
    ASSERT_TRUE(img.save(folder + "/c.JPE", "JPEG"));
    writeFile(folder + "/d.webp", "not a photo either");
    const struct {
        bool allTypes;
        const char *says;
    } rows[] = {{false, "2 photos found"}, {true, "5 photos found"}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.says);
        QStringList args = {"--effect", "wall", "--folder",    folder,  "--seconds",          "10", "--size", "160x90",
                            "--seed",   "5",    "--overwrite", "--out", folder + "-video.mp4"};
        if (r.allTypes)
            args << "--all-types";
        const Result res = runTool(EXPORT_BIN, args);
        EXPECT_EQ(res.code, 0) << res.err.toStdString();
        EXPECT_TRUE(res.err.contains(r.says)) << res.err.toStdString();
    }
    const Result help = runTool(EXPORT_BIN, {"--help"});
    EXPECT_TRUE(help.out.contains("--all-types")) << help.out.toStdString();
}

} // namespace

namespace {

// The sound of a video with --audio, read back: AAC as long as the video
// within a frame, loud where it plays and silent where its fade ends, in
// whatever form the track came, and when the export is stopped half-way.
TEST_F(ExportTool, SoundtrackIsAsLongAsTheVideoAndFadesOut)
{
    const QString dir = s_tmp->filePath("soundtrack");
    ASSERT_TRUE(QDir().mkpath(dir));
    writeFile(dir + "/tone.wav", toneWav(4, 44100, 2));
    ASSERT_TRUE(writeToneFlac(dir + "/tone.flac", 4, 48000));
    struct Row {
        const char *what;
        const char *track;
        QStringList more;
        const char *interruptAfter; // frames, or none
        int code;
        int fps;
        std::size_t frames;
    };
    const std::vector<Row> rows = {
        {"WAV, 44.1 kHz stereo", "tone.wav", {"--seconds", "3"}, nullptr, 0, 30, 90},
        {"FLAC, 48 kHz mono, 60 fps", "tone.flac", {"--seconds", "3", "--fps", "60"}, nullptr, 0, 60, 180},
        {"stopped after 12 frames", "tone.wav", {"--seconds", "600"}, "12", 130, 30, 12},
    };
    int i = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        const QString out = dir + QStringLiteral("/show-%1.mp4").arg(i++);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (r.interruptAfter)
            env.insert("ORBELIN_EXPORT_INTERRUPT_AFTER", r.interruptAfter);
        const Result res = exportVideo(out, QStringList{"--audio", dir + "/" + r.track} + r.more, env);
        ASSERT_EQ(res.code, r.code) << res.err.toStdString();
        const Video v = readVideo(out);
        const Sound s = readSound(out);
        ASSERT_TRUE(s.error.isEmpty()) << s.error.toStdString();
        EXPECT_EQ(v.frames.size(), r.frames);
        const double videoSeconds = double(r.frames) / r.fps;
        EXPECT_EQ(s.codec, "aac");
        EXPECT_NEAR(s.seconds(), videoSeconds, 1.0 / r.fps);
        EXPECT_NEAR(s.streamSeconds, videoSeconds, 1.0 / r.fps);
        // The tone (a level of 0.35) plays at the start, and the fade has
        // brought it down to silence by the end.
        EXPECT_GT(s.level(0.05, 0.15), 0.2);
        EXPECT_LT(s.level(-0.05, 0), 0.01);
    }
    const Result help = runTool(EXPORT_BIN, {"--help"});
    EXPECT_TRUE(help.out.contains("--audio <FILE>")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("0.5 s cross-fade")) << help.out.toStdString();
}

// A track shorter than the video plays again from its start, laid over its
// own end with no gap. (The tone's cycles fit the half second the rounds
// overlap, so the overlap adds up in phase: louder than the tone alone,
// where a cut would leave it as it was.)
TEST_F(ExportTool, ShortSoundtrackLoops)
{
    const QString dir = s_tmp->filePath("short-soundtrack");
    ASSERT_TRUE(QDir().mkpath(dir));
    writeFile(dir + "/second.wav", toneWav(1, 44100, 1));
    const Result res = exportVideo(dir + "/show.mp4", {"--seconds", "4", "--audio", dir + "/second.wav"});
    ASSERT_EQ(res.code, 0) << res.err.toStdString();
    const Sound s = readSound(dir + "/show.mp4");
    ASSERT_TRUE(s.error.isEmpty()) << s.error.toStdString();
    EXPECT_NEAR(s.seconds(), 4.0, 1.0 / 30);
    // Until the fade (the last 2 s) every 50 ms holds the tone (0.35).
    for (double t = 0.05; t < 2.0; t += 0.05)
        EXPECT_GT(s.level(t, t + 0.05), 0.3) << "at " << t << " s";
    // In the middle of the first overlap, both rounds at equal power.
    EXPECT_GT(s.level(0.7, 0.8), 0.45);
    // Well after the track's own second, the fade still lets it through.
    EXPECT_GT(s.level(2.5, 2.8), 0.1);
}

// A soundtrack it cannot use is refused on one line, before any file is made.
TEST_F(ExportTool, RefusesASoundtrackItCannotUse)
{
    ASSERT_EQ(video().code, 0) << video().err.toStdString();
    const QString dir = s_tmp->filePath("bad-soundtracks");
    ASSERT_TRUE(QDir().mkpath(dir + "/out"));
    writeFile(dir + "/notes.mp3", "these are not the notes of a song\n");
    writeFile(dir + "/cut.wav", toneWav(1, 44100, 2).left(30));
    struct Row {
        QString track;
        QString says;
    };
    const std::vector<Row> rows = {
        {dir + "/notes.mp3", "is damaged or no sound file"},
        {dir + "/cut.wav", "is damaged or no sound file"},
        {s_tmp->filePath("show.mp4"), "has no sound"}, // a video without sound
        {dir + "/missing.ogg", "cannot be read"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.track.toStdString());
        const Result res = exportVideo(dir + "/out/show.mp4", {"--audio", r.track});
        EXPECT_EQ(res.code, 2) << res.err.toStdString();
        EXPECT_TRUE(res.err.contains("--audio " + r.track + ' ' + r.says)) << res.err.toStdString();
        EXPECT_EQ(res.err.count('\n'), 1) << res.err.toStdString();
        EXPECT_EQ(folderEntries(dir + "/out"), QStringList{});
    }
}

// Several effects take equal shares in the order named. The frames at each
// cut are the bare background, which pulses between the launch colours
// (royal blue and turquoise); away from the cuts each effect shows its
// photos (effects that bring them in within a second), and the first one is
// the effect exported alone until its fade.
TEST_F(ExportTool, SeveralEffectsTakeTurnsWithAFadeThroughTheBackground)
{
    ASSERT_EQ(video().code, 0) << video().err.toStdString();
    const QString out = s_tmp->filePath("three.mp4");
    const Result res = exportVideo(out, {"--effect", "wall,top,wheel", "--seconds", "6"});
    ASSERT_EQ(res.code, 0) << res.err.toStdString();
    const Video v = readVideo(out);
    ASSERT_EQ(v.frames.size(), 180u);
    EXPECT_NEAR(v.seconds, 6.0, 1.0 / 30);
    // Each side of a cut, one colour.
    for (std::size_t cut : {60, 120}) {
        QColor before, after;
        EXPECT_LE(colourSpread(v.frames[cut - 1], &before), 3) << "frame " << cut - 1;
        EXPECT_LE(colourSpread(v.frames[cut], &after), 3) << "frame " << cut;
        EXPECT_EQ(before, after) << "cut at " << cut;
        EXPECT_LT(distanceFromLine(after, QColor(65, 105, 225), QColor(64, 224, 208)), 4.0)
            << "cut at " << cut << ": " << after.name().toStdString();
    }
    for (std::size_t n : {40, 90, 150})
        EXPECT_GT(colourSpread(v.frames[n]), 60) << "frame " << n;
    const Video alone = readVideo(s_tmp->filePath("show.mp4"));
    ASSERT_EQ(alone.frames.size(), 60u);
    for (std::size_t n : {0, 30, 44})
        EXPECT_LT(meanDifference(v.frames[n], alone.frames[n]), 2.0) << "frame " << n;
}

} // namespace
