#pragma once
// A soundtrack as long as it is wanted: the file's sound from its start, and
// when it ends, again from its start, each time round laid over the last
// LoopCrossfadeSeconds of the one before with an equal-power cross-fade (half
// the sound when it is shorter than twice that). A sound of up to
// CachedSeconds is decoded once and played again from memory; a longer one is
// decoded again each time round, so memory stays small whatever its length.
#include "tools/export/AudioDecoder.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace orb {

class AudioTrack {
public:
    static constexpr int Rate = AudioDecoder::Rate;
    static constexpr double LoopCrossfadeSeconds = 0.5;
    static constexpr double CachedSeconds = 60;

    AudioTrack();
    ~AudioTrack();
    AudioTrack(const AudioTrack &) = delete;
    AudioTrack &operator=(const AudioTrack &) = delete;

    // Opens the file and decodes its first samples. An error text (one line
    // naming the file) when it is refused: unreadable, damaged, no sound.
    QString open(const QString &path);

    // The next count samples of each channel.
    void read(float *left, float *right, int count);

    // What went wrong after open() (packets that did not decode, a read
    // error that cut a time round short, a file that could not be opened
    // again): one line, or empty. The track goes on past it as a player
    // would: without the damaged packets, and silent when nothing is left.
    QString problems() const;

private:
    // The next samples of the current time round; false at its end.
    bool nextOfRound(StereoSamples *out);
    // The round ended: starts the next, laid over the end of the last.
    void beginRound();
    // Counts what the decoder of the round that ended met.
    void noteDecoderProblems();

    QString m_path;
    std::unique_ptr<AudioDecoder> m_decoder; // none while played from memory
    StereoSamples m_cache;                   // the first round, while it is short enough
    bool m_cacheable = true;                 // the first round fits in the cache, as far as read
    bool m_fromCache = false;
    bool m_firstRound = true;
    bool m_silent = false; // nothing more can come
    std::size_t m_cacheAt = 0;
    std::int64_t m_roundLength = 0; // samples of the current round so far
    StereoSamples m_buffer;         // decoded, not yet read: from m_bufferAt on
    std::size_t m_bufferAt = 0;
    int m_damaged = 0;
    QString m_readError;
};

} // namespace orb
