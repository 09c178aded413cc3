/*
 * Encodes YUV pictures to H.264 with libavcodec and writes them, with sound if there is any, to an
 * MP4 file through libavformat. The calls go in order: prepare() opens the encoder, create() opens
 * the file and writes its header, addFrame() runs once for each picture and finish() flushes and
 * closes. m_frames is the clock of it all: it stamps each picture and tells the audio how long the
 * video is. Packets leave through drain() after each picture and once more at the end.
 */
#include "tools/export/VideoEncoder.h"

#include "tools/export/AudioEncoder.h"
#include "tools/export/AvError.h"
#include "tools/export/EncodedPackets.h"
#include "tools/export/FrameConverter.h"

#include <QElapsedTimer>
#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace orb {

// Owns the FFmpeg objects of one export. headerWritten and finished mark the span in which frames
// are accepted.
struct VideoEncoder::Av {
    AVCodecContext *codec = nullptr;
    AVFormatContext *format = nullptr;
    AVStream *stream = nullptr;
    AVPacket *packet = nullptr;
    bool headerWritten = false;
    bool finished = false;

    ~Av()
    {
        closeFile();
        av_packet_free(&packet);
        avcodec_free_context(&codec);
    }
    // The I/O context is closed before the format context that points to it is freed. The stream
    // belongs to the format context and goes with it, so its pointer is cleared too.
    void closeFile()
    {
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
            format = nullptr;
            stream = nullptr;
        }
    }
};

QStringList VideoEncoder::Presets()
{
    return {"ultrafast", "superfast", "veryfast", "faster", "fast", "medium", "slow", "slower", "veryslow"};
}

VideoEncoder::VideoEncoder() = default;
// Defined here because destroying m_av needs the full Av type.
VideoEncoder::~VideoEncoder() = default;

QString VideoEncoder::prepare(const VideoSettings &settings)
{
    m_settings = settings;
    const QSize size = settings.size;
    // 4:2:0 colour has one sample for each 2 x 2 block, hence the even sides.
    if (size.width() < 16 || size.height() < 16 || size.width() % 2 || size.height() % 2)
        return QStringLiteral("the video size must have even sides of at least 16 pixels, not %1x%2")
            .arg(size.width())
            .arg(size.height());
    const AVCodec *codec = avcodec_find_encoder_by_name(EncoderName);
    if (!codec)
        return QStringLiteral("this FFmpeg has no H.264 encoder (%1); install one built with it").arg(EncoderName);
    m_av = std::make_unique<Av>();
    AVCodecContext *c = avcodec_alloc_context3(codec);
    m_av->codec = c;
    if (!c)
        return QStringLiteral("out of memory");
    c->width = size.width();
    c->height = size.height();
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one frame, so a picture's timestamp is simply its index.
    c->time_base = AVRational{1, settings.fps};
    c->framerate = AVRational{settings.fps, 1};
    // The longest distance between keyframes, in frames: 2 seconds at 30 fps are 60.
    c->gop_size = settings.fps * settings.keyframeSeconds;
    // These four only label the stream; the pixels must already be limited-range BT.709, as
    // FrameConverter makes them.
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    // MP4 keeps the stream's parameter sets in its header.
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (!Presets().contains(settings.preset) ||
        av_opt_set(c->priv_data, "preset", settings.preset.toUtf8().constData(), 0) < 0)
        return QStringLiteral("--preset must be one of %1").arg(Presets().join(", "));
    if (av_opt_set_double(c->priv_data, "crf", settings.crf, 0) < 0)
        return QStringLiteral("%1 refuses quality %2").arg(EncoderName).arg(settings.crf);
    // The flags and options above have to be set before this call, which fixes the encoder's
    // configuration.
    if (const int err = avcodec_open2(c, codec, nullptr); err < 0)
        return QStringLiteral("cannot open the %1 encoder: %2").arg(EncoderName, AvError(err));

    m_av->packet = av_packet_alloc();
    if (!m_av->packet)
        return QStringLiteral("out of memory");
    return {};
}

QString VideoEncoder::create(const QString &path, const QString &name)
{
    if (!m_av || !m_av->codec || !avcodec_is_open(m_av->codec))
        return QStringLiteral("the encoder is not prepared");
    m_name = name.isEmpty() ? path : name;
    const QByteArray file = QFile::encodeName(path);
    if (const int err = avformat_alloc_output_context2(&m_av->format, nullptr, "mp4", file.constData()); err < 0)
        return QStringLiteral("cannot make an MP4 file: %1").arg(AvError(err));
    m_av->stream = avformat_new_stream(m_av->format, nullptr);
    if (!m_av->stream)
        return QStringLiteral("out of memory");
    // Only a wish: the muxer may choose another time base when the header is written, which is why
    // packets are rescaled to the stream's own.
    m_av->stream->time_base = m_av->codec->time_base;
    m_av->stream->avg_frame_rate = m_av->codec->framerate;
    m_av->stream->r_frame_rate = m_av->codec->framerate;
    if (const int err = avcodec_parameters_from_context(m_av->stream->codecpar, m_av->codec); err < 0)
        return QStringLiteral("cannot describe the stream: %1").arg(AvError(err));
    // All streams must be in place before the header is written, so the audio joins here.
    if (m_audio)
        if (const QString e = m_audio->addStream(m_av->format); !e.isEmpty())
            return e;
    if (const int err = avio_open(&m_av->format->pb, file.constData(), AVIO_FLAG_WRITE); err < 0) {
        m_av->closeFile();
        return QStringLiteral("cannot write %1: %2").arg(m_name, AvError(err));
    }
    AVDictionary *options = nullptr;
    // The index goes in front of the frames once they are all written.
    av_dict_set(&options, "movflags", "+faststart", 0);
    const int err = avformat_write_header(m_av->format, &options);
    // avformat_write_header leaves the entries it did not use in the dictionary, so it is freed
    // whether or not the call succeeded.
    av_dict_free(&options);
    if (err < 0) {
        m_av->closeFile();
        QFile::remove(path);
        return QStringLiteral("cannot write %1: %2").arg(m_name, AvError(err));
    }
    m_av->headerWritten = true;
    return {};
}

QString VideoEncoder::addFrame(YuvPicture &picture)
{
    if (!m_av || !m_av->headerWritten || m_av->finished)
        return QStringLiteral("the video file is not open");
    AVFrame *frame = picture.frame.get();
    if (!frame || frame->width != m_settings.size.width() || frame->height != m_settings.size.height())
        return QStringLiteral("a frame of the wrong size");
    QElapsedTimer timer;
    timer.start();
    // Counts from 0, and m_frames moves on only once the encoder has taken the picture. At 30 fps
    // picture 90 starts at 3 seconds.
    frame->pts = m_frames;
    // The encoder may hold on to the picture's buffers after this returns. The caller can still
    // reuse the picture, as FrameConverter::convert() makes it writable first, copying if the
    // buffers are shared.
    const int err = avcodec_send_frame(m_av->codec, frame);
    if (err < 0)
        return QStringLiteral("the encoder failed: %1").arg(AvError(err));
    ++m_frames;
    // Emptying the encoder after each picture leaves it ready to take the next. No packet yet is
    // no error: the encoder may hold pictures back before it puts any out.
    const QString drained = drain();
    m_encodeNs += timer.nsecsElapsed();
    if (m_audio && drained.isEmpty())
        return m_audio->follow(double(m_frames) / m_settings.fps);
    return drained;
}

QString VideoEncoder::drain()
{
    // Every frame lasts one tick of 1/fps; the last one too, so the video
    // runs for exactly its frames' time.
    return WriteReadyPackets(m_av->codec, m_av->format, m_av->stream, m_av->packet, 1,
                             QStringLiteral("the encoder failed"), QStringLiteral("cannot write %1").arg(m_name));
}

QString VideoEncoder::finish()
{
    if (!m_av || !m_av->headerWritten)
        return QStringLiteral("the video file is not open");
    if (m_av->finished)
        return {};
    // Set before the work, so the file is finished only once, even after a failure. A later call
    // returns an empty text, so the first call's result is the one to keep.
    m_av->finished = true;
    QElapsedTimer timer;
    timer.start();
    QString error;
    // A null frame tells the encoder that no more will come; drain() then fetches the packets it
    // held back.
    if (const int err = avcodec_send_frame(m_av->codec, nullptr); err < 0)
        error = QStringLiteral("the encoder failed: %1").arg(AvError(err));
    if (error.isEmpty())
        error = drain();
    m_encodeNs += timer.nsecsElapsed();
    if (m_audio && error.isEmpty())
        error = m_audio->finish(double(m_frames) / m_settings.fps);
    // The trailer holds the MP4 index and has to follow the last packet of both streams.
    if (error.isEmpty())
        if (const int err = av_write_trailer(m_av->format); err < 0)
            error = QStringLiteral("cannot write %1: %2").arg(m_name, AvError(err));
    // Closes the file after an earlier error too, but reports its own only if there was none:
    // buffered data is written here, so a full disk may show up this late. The pointer becomes
    // null, so closeFile() does not close it again.
    if (const int err = avio_closep(&m_av->format->pb); err < 0 && error.isEmpty())
        error = QStringLiteral("cannot write %1: %2").arg(m_name, AvError(err));
    return error;
}

} // namespace orb
