#pragma once
// Moves every packet an encoder has ready into its stream of the file being
// written, in the stream's time base, interleaved with the other streams.
#include "tools/export/AvError.h"

#include <QString>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>

namespace orb {

// `duration` (in the encoder's time base), when above 0, is given to every
// packet first. A failure is "<encoderFailed>: <why>" or "<writeFailed>: <why>".
inline QString WriteReadyPackets(AVCodecContext *codec, AVFormatContext *format, AVStream *stream, AVPacket *packet,
                                 std::int64_t duration, const QString &encoderFailed, const QString &writeFailed)
{
    for (;;) {
        const int err = avcodec_receive_packet(codec, packet);
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF)
            return {};
        if (err < 0)
            return QStringLiteral("%1: %2").arg(encoderFailed, AvError(err));
        if (duration > 0)
            packet->duration = duration;
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if (const int w = av_interleaved_write_frame(format, packet); w < 0)
            return QStringLiteral("%1: %2").arg(writeFailed, AvError(w));
    }
}

} // namespace orb
