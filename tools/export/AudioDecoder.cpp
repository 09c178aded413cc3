/*
 * Decodes one sound file, front to back, into stereo float samples at a fixed rate. open() sets up
 * the reader and the codec and decodes until the first samples turn up; decodeMore() hands those
 * out, then pulls packets through the codec and passes each decoded frame to resample(), which
 * appends to the caller's buffer. The FFmpeg objects and the two end flags live together in Av, so
 * decodeMore() gives nothing until open() has created it. There is no way back to the start: to
 * hear the sound again, a caller makes a new decoder.
 */
#include "tools/export/AudioDecoder.h"

#include "tools/export/AvError.h"

#include <QFile>

#include <cerrno>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace orb {

namespace {

bool sameLayout(const AVChannelLayout &a, const AVChannelLayout &b)
{
    // The comparison gives 0 for equal, 1 for different and a negative error when it cannot tell,
    // so a doubtful case counts as different and makes resample() set itself up again.
    return av_channel_layout_compare(&a, &b) == 0;
}

} // namespace

void StereoSamples::append(const StereoSamples &more, std::size_t from)
{
    // A start at or past the end appends nothing, and the iterator sums below stay within the
    // vectors.
    if (from >= more.size())
        return;
    left.insert(left.end(), more.left.begin() + std::ptrdiff_t(from), more.left.end());
    right.insert(right.end(), more.right.begin() + std::ptrdiff_t(from), more.right.end());
}

// Owns the FFmpeg objects of one pass. They start as null, which the free functions accept, so
// open() can return at any step and the destructor releases just what was made.
struct AudioDecoder::Av {
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    SwrContext *swr = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    int stream = -1;
    // What the resampler was set up for.
    AVChannelLayout inLayout{};
    int inRate = 0;
    int inFormat = -1;
    bool inputEnded = false; // the decoder was told the packets are over
    bool ended = false;      // and the resampler gave back what it held

    ~Av()
    {
        av_channel_layout_uninit(&inLayout);
        swr_free(&swr);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

AudioDecoder::AudioDecoder() = default;
AudioDecoder::~AudioDecoder() = default;

QString AudioDecoder::open(const QString &path)
{
    m_av = std::make_unique<Av>();
    Av &av = *m_av;
    // On failure this call frees the context and nulls the pointer itself, so the destructor has
    // nothing left to close.
    if (const int err = avformat_open_input(&av.format, QFile::encodeName(path).constData(), nullptr, nullptr);
        err < 0) {
        // These three codes speak of the file system (missing, forbidden, a folder); other
        // failures are put down to the file's contents.
        if (err == AVERROR(ENOENT) || err == AVERROR(EACCES) || err == AVERROR(EISDIR))
            return QStringLiteral("cannot be read: %1").arg(AvError(err));
        return QStringLiteral("is damaged or no sound file FFmpeg reads (%1)").arg(AvError(err));
    }
    // Some formats say little in their header, so this reads ahead into the packets to fill in the
    // stream's parameters.
    if (const int err = avformat_find_stream_info(av.format, nullptr); err < 0)
        return QStringLiteral("is damaged or no sound file FFmpeg reads (%1)").arg(AvError(err));
    av.stream = av_find_best_stream(av.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (av.stream < 0)
        return QStringLiteral("has no sound (no audio stream)");
    const AVCodecID codecId = av.format->streams[av.stream]->codecpar->codec_id;
    const AVCodec *decoder = avcodec_find_decoder(codecId);
    if (!decoder)
        return QStringLiteral("has a sound this FFmpeg cannot decode (%1)")
            .arg(QString::fromLatin1(avcodec_get_name(codecId)));
    av.codec = avcodec_alloc_context3(decoder);
    av.packet = av_packet_alloc();
    av.frame = av_frame_alloc();
    if (!av.codec || !av.packet || !av.frame)
        return QStringLiteral("cannot be read: out of memory");
    // Brings over rate, channels and the codec's setup data; it has to happen before the codec is
    // opened, which reads them.
    if (const int err = avcodec_parameters_to_context(av.codec, av.format->streams[av.stream]->codecpar); err < 0)
        return QStringLiteral("cannot be read: %1").arg(AvError(err));
    if (const int err = avcodec_open2(av.codec, decoder, nullptr); err < 0)
        return QStringLiteral("has a sound that cannot be decoded: %1").arg(AvError(err));
    // Only what has been decoded tells that the sound is there.
    StereoSamples first;
    // Decodes into a local, as decodeMore() would take samples in m_first for ones to hand out. It
    // returns true only with samples added, so a false here means the file ended or failed without
    // any.
    while (first.size() == 0)
        if (!decodeMore(&first))
            return m_readError.isEmpty() ? QStringLiteral("has no sound that decodes") : m_readError;
    m_first = std::move(first);
    return {};
}

bool AudioDecoder::decodeMore(StereoSamples *out)
{
    // Covers a call before open(), one after an open() that failed before it had a codec, and
    // calls after the end.
    if (!m_av || !m_av->codec || m_av->ended)
        return false;
    // These samples come before anything the codec gives next, so they must leave first to keep
    // the sound in order.
    if (m_first.size() > 0) {
        out->append(m_first);
        m_first = {};
        return true;
    }
    Av &av = *m_av;
    for (;;) {
        // Frames are asked for before packets are sent: one packet may hold several frames, and
        // the codec takes new input once it reports EAGAIN here.
        const int got = avcodec_receive_frame(av.codec, av.frame);
        if (got == 0) {
            const int added = resample(av.frame, out);
            av_frame_unref(av.frame);
            if (added < 0)
                return false;
            // Zero is no end: the resampler can hold back a short frame for its filter, and then
            // the loop goes on to the next one.
            if (added > 0)
                return true;
            continue;
        }
        // Comes only after the empty packet below was sent and the codec's delayed frames are out.
        // Without a single decoded frame there is no resampler to empty.
        if (got == AVERROR_EOF) {
            // The resampler's last samples, then the end.
            const int added = av.swr ? resample(nullptr, out) : 0;
            av.ended = true;
            return added > 0;
        }
        if (got != AVERROR(EAGAIN))
            ++m_damaged; // that frame is lost; the decoder goes on with the next packet
        // The decoder wants the next packet of the stream.
        if (av.inputEnded) {
            av.ended = true; // a decoder that neither gives frames nor ends
            return false;
        }
        const int read = av_read_frame(av.format, av.packet);
        if (read < 0) {
            // A read error is kept for readError() but otherwise handled like the end of the file,
            // so what was already read still gets decoded.
            if (read != AVERROR_EOF)
                m_readError = QStringLiteral("could not be read to its end: %1").arg(AvError(read));
            av.inputEnded = true;
            // A null packet tells the codec that no more will come, and it then releases the
            // frames it holds.
            avcodec_send_packet(av.codec, nullptr);
            continue;
        }
        // Packets of other streams, such as a cover picture, are skipped, but they too are
        // released below, since each read hands over a reference.
        if (av.packet->stream_index == av.stream) {
            const int sent = avcodec_send_packet(av.codec, av.packet);
            if (sent < 0 && sent != AVERROR(EAGAIN))
                ++m_damaged;
        }
        av_packet_unref(av.packet);
    }
}

int AudioDecoder::resample(const AVFrame *frame, StereoSamples *out)
{
    Av &av = *m_av;
    // Set up from decoded frames rather than from the file's header, and again whenever rate,
    // format or layout differ from the last setup.
    if (frame && (!av.swr || frame->sample_rate != av.inRate || frame->format != av.inFormat ||
                  !sameLayout(frame->ch_layout, av.inLayout))) {
        // The first frame, or the sound changed its form on the way.
        AVChannelLayout in{};
        // Such a layout knows only how many channels there are, not which; the usual layout for
        // that number stands in, so 2 channels become left and right.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&in, frame->ch_layout.nb_channels);
        else if (av_channel_layout_copy(&in, &frame->ch_layout) < 0)
            return -1;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO; // this FFmpeg takes it as not const
        swr_free(&av.swr);
        const int err = swr_alloc_set_opts2(&av.swr, &stereo, AV_SAMPLE_FMT_FLTP, Rate, &in,
                                            AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        // A mono sound at its full level on both sides, as players give it
        // (the resampler's own mix would put it 3 dB down).
        static constexpr double monoToBoth[] = {1.0, 1.0};
        // The matrix only takes effect if set between allocation and swr_init(). With a stride of
        // 1 its first number is the weight for the left side, the second for the right.
        if (err >= 0 && frame->ch_layout.nb_channels == 1)
            swr_set_matrix(av.swr, monoToBoth, 1);
        if (err < 0 || swr_init(av.swr) < 0) {
            swr_free(&av.swr);
            m_readError = QStringLiteral("has a sound that cannot be resampled (%1 Hz, %2 channels)")
                              .arg(frame->sample_rate)
                              .arg(frame->ch_layout.nb_channels);
            // Makes later decodeMore() calls return false at once instead of trying the same setup
            // on every frame.
            av.ended = true;
            return -1;
        }
        av_channel_layout_uninit(&av.inLayout);
        av_channel_layout_copy(&av.inLayout, &frame->ch_layout);
        av.inRate = frame->sample_rate;
        av.inFormat = frame->format;
    }
    const int inCount = frame ? frame->nb_samples : 0;
    // An upper limit that includes samples held from earlier calls: 1024 samples at 24000 Hz need
    // room for at least 2048.
    const int room = swr_get_out_samples(av.swr, inCount);
    if (room <= 0)
        return 0;
    const std::size_t at = out->size();
    out->left.resize(at + std::size_t(room));
    out->right.resize(at + std::size_t(room));
    // Taken after both resizes, which may move the vectors' memory.
    std::uint8_t *planes[] = {reinterpret_cast<std::uint8_t *>(out->left.data() + at),
                              reinterpret_cast<std::uint8_t *>(out->right.data() + at)};
    const int made = swr_convert(av.swr, planes, room,
                                 frame ? const_cast<const std::uint8_t **>(frame->extended_data) : nullptr, inCount);
    // Cuts off the room not used. A failed conversion counts as 0 samples, which leaves both
    // channels as long as they were.
    const std::size_t kept = at + std::size_t(std::max(made, 0));
    out->left.resize(kept);
    out->right.resize(kept);
    return std::max(made, 0);
}

} // namespace orb
