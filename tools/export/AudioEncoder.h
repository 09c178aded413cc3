#pragma once
// A soundtrack in the video's MP4: AAC (FFmpeg's own encoder), 48 kHz stereo,
// as long as the video, its last FadeOutSeconds fading to silence.
//
// It follows the video FadeOutSeconds behind: only sound that lies that far
// before the video's last frame so far is written while frames come, so the
// end, where the fade goes, is known before the sound there is. A video that
// ends early (stopped half-way) gets its fade at its own end all the same.
// The packets go through the muxer's interleaving with the video's.
#include <QString>

#include <cstdint>
#include <memory>

struct AVFormatContext;

namespace orb {

class AudioTrack;

class AudioEncoder {
public:
    static constexpr const char *EncoderName = "aac";
    static constexpr int BitRate = 192000;
    static constexpr double FadeOutSeconds = 2;

    // track: read only by this encoder, on the thread that calls it.
    explicit AudioEncoder(AudioTrack &track);
    ~AudioEncoder();
    AudioEncoder(const AudioEncoder &) = delete;
    AudioEncoder &operator=(const AudioEncoder &) = delete;

    // Opens the encoder. An error text (one line) when FFmpeg has none.
    QString prepare();
    // Adds the sound's stream to the file, before its header is written.
    QString addStream(AVFormatContext *format);

    // The video has this many seconds so far: writes the sound that lies
    // FadeOutSeconds or more before that.
    QString follow(double videoSeconds);
    // The video ends at videoSeconds: writes the rest of the sound up to
    // there, fading out, and what the encoder still holds. Before the file's
    // trailer.
    QString finish(double videoSeconds);

    // Wall seconds spent reading, fading and encoding the sound.
    double seconds() const { return m_ns / 1e9; }

private:
    // Encodes frames of the track up to sample `upTo`; with end >= 0 the
    // sound ends at sample end and fades out before it.
    QString encodeUpTo(std::int64_t upTo, std::int64_t end);
    QString drain();

    struct Av;
    std::unique_ptr<Av> m_av;
    AudioTrack &m_track;
    std::int64_t m_sent = 0; // samples given to the encoder
    std::int64_t m_ns = 0;
};

} // namespace orb
