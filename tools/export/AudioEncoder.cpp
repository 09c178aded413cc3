/*
 * Encodes a soundtrack into the video's file, in step with the video's length. The order of calls
 * is prepare(), addStream() before the file's header, follow() as the video grows and finish()
 * before the trailer. The last two both go through encodeUpTo(), which fills a frame from the
 * track, fades it if the end is known, sends it to the codec and has drain() pass on the finished
 * packets. m_sent ties it together: it is the place reached in the track and also the next frame's
 * timestamp.
 */
#include "tools/export/AudioEncoder.h"

#include "tools/export/AudioTrack.h"
#include "tools/export/AvError.h"
#include "tools/export/EncodedPackets.h"

#include <QElapsedTimer>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>

namespace orb {

namespace {

// Rounds to the nearest sample: 1.5 seconds give 72000. Negative times give negative counts, which
// encodeUpTo() takes as nothing to do.
std::int64_t samplesAt(double seconds)
{
    return std::llround(seconds * AudioTrack::Rate);
}

} // namespace

struct AudioEncoder::Av {
    AVCodecContext *codec = nullptr;
    AVFormatContext *format = nullptr; // the video's: not ours
    // Belongs to format and is freed with it, so the destructor leaves it alone.
    AVStream *stream = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    bool finished = false;

    ~Av()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
    }
};

AudioEncoder::AudioEncoder(AudioTrack &track) : m_track(track) {}
AudioEncoder::~AudioEncoder() = default;

QString AudioEncoder::prepare()
{
    const AVCodec *codec = avcodec_find_encoder_by_name(EncoderName);
    if (!codec)
        return QStringLiteral("this FFmpeg has no AAC encoder (%1) for --audio").arg(EncoderName);
    m_av = std::make_unique<Av>();
    AVCodecContext *c = avcodec_alloc_context3(codec);
    m_av->codec = c;
    m_av->frame = av_frame_alloc();
    m_av->packet = av_packet_alloc();
    if (!c || !m_av->frame || !m_av->packet)
        return QStringLiteral("out of memory");
    // Planar floats, one array per channel, which is how the track's read() fills them.
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = AudioTrack::Rate;
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (av_channel_layout_copy(&c->ch_layout, &stereo) < 0)
        return QStringLiteral("out of memory");
    c->bit_rate = BitRate;
    // One tick is one sample, so a frame's timestamp is simply the number of samples before it.
    c->time_base = AVRational{1, AudioTrack::Rate};
    // MP4 keeps the stream's configuration in its header.
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int err = avcodec_open2(c, codec, nullptr); err < 0)
        return QStringLiteral("cannot open the %1 encoder: %2").arg(EncoderName, AvError(err));
    AVFrame *frame = m_av->frame;
    frame->format = c->sample_fmt;
    frame->sample_rate = c->sample_rate;
    // The codec sets its frame size when it is opened, so the buffer can only be sized after that.
    // It holds a full frame; a short last one uses part of it.
    frame->nb_samples = c->frame_size;
    if (av_channel_layout_copy(&frame->ch_layout, &c->ch_layout) < 0 || av_frame_get_buffer(frame, 0) < 0)
        return QStringLiteral("out of memory");
    return {};
}

QString AudioEncoder::addStream(AVFormatContext *format)
{
    if (!m_av || !avcodec_is_open(m_av->codec))
        return QStringLiteral("the sound's encoder is not prepared");
    m_av->format = format;
    m_av->stream = avformat_new_stream(format, nullptr);
    if (!m_av->stream)
        return QStringLiteral("out of memory");
    // Only a wish: the muxer may choose another time base when the header is written.
    m_av->stream->time_base = m_av->codec->time_base;
    if (const int err = avcodec_parameters_from_context(m_av->stream->codecpar, m_av->codec); err < 0)
        return QStringLiteral("cannot describe the sound's stream: %1").arg(AvError(err));
    return {};
}

QString AudioEncoder::follow(double videoSeconds)
{
    if (!m_av || !m_av->stream || m_av->finished)
        return QStringLiteral("the sound's stream is not open");
    QElapsedTimer timer;
    timer.start();
    // At 5 seconds of video the limit is sample 144000; with frames of 1024 that makes 140 whole
    // frames, and the other 640 samples wait for a later call. In the first 2 seconds the limit is
    // not above 0 and nothing is written.
    const QString error = encodeUpTo(samplesAt(videoSeconds - FadeOutSeconds), -1);
    m_ns += timer.nsecsElapsed();
    return error;
}

QString AudioEncoder::finish(double videoSeconds)
{
    if (!m_av || !m_av->stream)
        return QStringLiteral("the sound's stream is not open");
    if (m_av->finished)
        return {};
    // Set before the work, so even after an error a second finish() does nothing and follow()
    // refuses to add sound behind the end.
    m_av->finished = true;
    QElapsedTimer timer;
    timer.start();
    const std::int64_t end = samplesAt(videoSeconds);
    QString error = encodeUpTo(end, end);
    if (error.isEmpty()) {
        // A null frame marks the end of input; the codec then gives out the packets it was still
        // holding, which drain() writes.
        if (const int err = avcodec_send_frame(m_av->codec, nullptr); err < 0)
            error = QStringLiteral("the sound's encoder failed: %1").arg(AvError(err));
        else
            error = drain();
    }
    m_ns += timer.nsecsElapsed();
    return error;
}

QString AudioEncoder::encodeUpTo(std::int64_t upTo, std::int64_t end)
{
    AVFrame *frame = m_av->frame;
    const int frameSize = m_av->codec->frame_size;
    // A video shorter than the fade fades over its whole length: 1 second gives 48000 samples, not
    // 96000. An end of 0 never reaches the division below, as the loop returns first.
    const std::int64_t fadeLength = std::min(samplesAt(FadeOutSeconds), std::max<std::int64_t>(end, 0));
    for (;;) {
        // Whole frames while the end is not known; then the last one may be short.
        const std::int64_t left = upTo - m_sent;
        // A short frame is allowed only as the very last, so without a known end the remainder
        // stays in the track.
        if (left <= 0 || (end < 0 && left < frameSize))
            return {};
        const int count = int(std::min<std::int64_t>(frameSize, left));
        // The codec may still hold a reference to the last buffer; this gives the frame its own
        // copy then, so that new samples do not overwrite sound waiting to be encoded.
        if (av_frame_make_writable(frame) < 0)
            return QStringLiteral("out of memory");
        frame->nb_samples = count;
        auto *l = reinterpret_cast<float *>(frame->data[0]);
        auto *r = reinterpret_cast<float *>(frame->data[1]);
        m_track.read(l, r, count);
        if (end >= 0) {
            // Down to silence by the last sample: the square of a straight
            // line, so the loudness falls steadily rather than at the end.
            for (int i = 0; i < count; ++i) {
                // Counts the samples after this one, so the last gets 0 and is silent. With a fade
                // of 96000, a sample with 48000 to go has x = 0.5 and is played at 0.25.
                const std::int64_t toEnd = end - 1 - (m_sent + i);
                if (toEnd >= fadeLength)
                    continue;
                const double x = double(toEnd) / double(fadeLength);
                const auto gain = float(x * x);
                l[i] *= gain;
                r[i] *= gain;
            }
        }
        frame->pts = m_sent;
        m_sent += count;
        if (const int err = avcodec_send_frame(m_av->codec, frame); err < 0)
            return QStringLiteral("the sound's encoder failed: %1").arg(AvError(err));
        // Emptied after every frame, so packets reach the file as they are made and the codec
        // keeps room for the next frame.
        if (const QString e = drain(); !e.isEmpty())
            return e;
    }
}

QString AudioEncoder::drain()
{
    return WriteReadyPackets(m_av->codec, m_av->format, m_av->stream, m_av->packet, 0,
                             QStringLiteral("the sound's encoder failed"), QStringLiteral("cannot write the sound"));
}

} // namespace orb
