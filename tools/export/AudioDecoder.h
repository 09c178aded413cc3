#pragma once
// One pass over a sound file: libavformat reads it, libavcodec decodes its
// main audio stream and libswresample turns it into Rate samples a second in
// two channels of floats (a mono sound goes to both, more channels are mixed
// down to two).
#include <QString>

#include <memory>
#include <vector>

struct AVFrame;

namespace orb {

// Samples of two channels, as many in each.
struct StereoSamples {
    std::vector<float> left, right;

    std::size_t size() const { return left.size(); }
    void append(const StereoSamples &more, std::size_t from = 0);
};

class AudioDecoder {
public:
    static constexpr int Rate = 48000;

    AudioDecoder();
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder &) = delete;
    AudioDecoder &operator=(const AudioDecoder &) = delete;

    // Opens the file and decodes its first samples. An error text when it
    // cannot be read, has no audio stream, no decoder for it or no sound that
    // decodes: one line to follow the file's name ("has no sound (...)").
    QString open(const QString &path);
    // Appends the next samples to out (as many as the next packets give).
    // False at the end of the sound, when none are left.
    bool decodeMore(StereoSamples *out);

    // Packets that did not decode and were left out, so far.
    int damagedPackets() const { return m_damaged; }
    // The read error that ended the sound early, or empty (as open() says
    // it: to follow the file's name).
    const QString &readError() const { return m_readError; }

private:
    // Resamples a decoded frame (nullptr: what the resampler still holds)
    // onto out; the samples added.
    int resample(const AVFrame *frame, StereoSamples *out);

    struct Av;
    std::unique_ptr<Av> m_av;
    StereoSamples m_first; // decoded by open(), handed out first
    int m_damaged = 0;
    QString m_readError;
};

} // namespace orb
