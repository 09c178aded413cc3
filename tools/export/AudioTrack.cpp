/*
 * Supplies any number of samples from one sound file by playing it round after round. read() keeps
 * m_buffer filled through nextOfRound(), which takes samples from the decoder or, once a short
 * sound is known whole, from m_cache. When a round runs out, beginRound() picks the source for the
 * next and mixes its start into the unread end of the buffer. After a failure or an empty round
 * m_silent is set, and read() gives what is left and then zeros. Nothing here is locked, so calls
 * must not overlap.
 */
#include "tools/export/AudioTrack.h"

#include "platform/raster/NativePath.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orb {

namespace {

// Samples handed out of memory at a time.
constexpr std::size_t Chunk = 4096;

std::size_t samples(double seconds)
{
    return std::size_t(std::llround(seconds * AudioTrack::Rate));
}

} // namespace

AudioTrack::AudioTrack() = default;
AudioTrack::~AudioTrack() = default;

QString AudioTrack::open(const QString &path)
{
    m_path = path;
    m_decoder = std::make_unique<AudioDecoder>();
    if (const QString e = m_decoder->open(path); !e.isEmpty()) {
        // A refused decoder is dropped, so a later read() gives silence.
        m_decoder.reset();
        return QStringLiteral("--audio %1 %2").arg(DisplayPath(path), e);
    }
    return {};
}

void AudioTrack::read(float *left, float *right, int count)
{
    const std::size_t wanted = std::size_t(std::max(count, 0));
    // Decoded far enough ahead that when a round ends, its last samples are
    // still here to be laid under the next round's first.
    const std::size_t ahead = wanted + samples(LoopCrossfadeSeconds);
    // For 1024 samples this keeps 25024 in hand. Each pass adds samples, starts a round or sets
    // m_silent, which is what ends the loop when the file gives nothing.
    while (m_buffer.size() - m_bufferAt < ahead && !m_silent) {
        const std::size_t before = m_buffer.size();
        if (nextOfRound(&m_buffer))
            m_roundLength += std::int64_t(m_buffer.size() - before);
        else
            beginRound();
    }
    // Less than wanted only once the track is silent; the rest is filled with zeros, so the
    // caller's arrays are always written in full.
    const std::size_t have = std::min(wanted, m_buffer.size() - m_bufferAt);
    std::copy_n(m_buffer.left.begin() + std::ptrdiff_t(m_bufferAt), have, left);
    std::copy_n(m_buffer.right.begin() + std::ptrdiff_t(m_bufferAt), have, right);
    std::fill(left + have, left + wanted, 0.0f);
    std::fill(right + have, right + wanted, 0.0f);
    m_bufferAt += have;
    // What was read goes once it is most of the buffer.
    if (m_bufferAt >= Chunk && m_bufferAt * 2 >= m_buffer.size()) {
        // At least as many samples are dropped as are moved down, so the copying stays in
        // proportion to what is read.
        m_buffer.left.erase(m_buffer.left.begin(), m_buffer.left.begin() + std::ptrdiff_t(m_bufferAt));
        m_buffer.right.erase(m_buffer.right.begin(), m_buffer.right.begin() + std::ptrdiff_t(m_bufferAt));
        m_bufferAt = 0;
    }
}

bool AudioTrack::nextOfRound(StereoSamples *out)
{
    if (m_fromCache) {
        if (m_cacheAt >= m_cache.size())
            return false;
        const auto from = std::ptrdiff_t(m_cacheAt);
        const auto n = std::ptrdiff_t(std::min(Chunk, m_cache.size() - m_cacheAt));
        out->left.insert(out->left.end(), m_cache.left.begin() + from, m_cache.left.begin() + from + n);
        out->right.insert(out->right.end(), m_cache.right.begin() + from, m_cache.right.begin() + from + n);
        m_cacheAt += std::size_t(n);
        return true;
    }
    const std::size_t before = out->size();
    if (!m_decoder || !m_decoder->decodeMore(out))
        return false;
    // Only the first round is stored, as it comes from the decoder. Past 60 seconds (2880000
    // samples a channel) the cache is emptied for good, since a partial one would loop too early.
    if (m_firstRound && m_cacheable) {
        if (m_cache.size() + (out->size() - before) <= samples(CachedSeconds)) {
            m_cache.append(*out, before);
        } else {
            m_cacheable = false;
            m_cache = {};
        }
    }
    return true;
}

void AudioTrack::beginRound()
{
    const auto ended = std::size_t(m_roundLength);
    m_roundLength = 0;
    // Must come before the decoder is dropped, as its counts go with it.
    noteDecoderProblems();
    m_decoder.reset();
    if (m_firstRound) {
        m_firstRound = false;
        // Settled only here, when the whole first round has been seen to fit.
        m_fromCache = m_cacheable;
    }
    // Without this, read() would start empty rounds forever.
    if (ended == 0) {
        m_silent = true; // a round that gave nothing: none will
        return;
    }
    if (m_fromCache) {
        m_cacheAt = 0;
    } else {
        m_decoder = std::make_unique<AudioDecoder>();
        if (const QString e = m_decoder->open(m_path); !e.isEmpty()) {
            if (m_readError.isEmpty())
                m_readError = QStringLiteral("could not be opened again to loop: ") + e;
            m_decoder.reset();
            m_silent = true;
            return;
        }
    }
    // The new round's start over the end of the last one.
    const std::size_t unread = m_buffer.size() - m_bufferAt;
    // Half a round at most, so its faded-in start and faded-out end do not meet: 28800 samples
    // allow 14400. The limit to unread samples keeps the mix off those already handed out.
    const std::size_t overlap = std::min({samples(LoopCrossfadeSeconds), ended / 2, unread});
    StereoSamples head;
    while (head.size() < overlap && nextOfRound(&head)) {
    }
    // These samples do not pass through the counting in read(), so the new round's length starts
    // with them.
    m_roundLength = std::int64_t(head.size());
    const std::size_t mixed = std::min(overlap, head.size());
    const std::size_t tail = m_buffer.size() - overlap;
    for (std::size_t i = 0; i < mixed; ++i) {
        // Equal power: the sum of the two gains' squares stays 1.
        const double angle = std::numbers::pi / 2 * (double(i) + 0.5) / double(overlap);
        const auto out = float(std::cos(angle)), in = float(std::sin(angle));
        m_buffer.left[tail + i] = m_buffer.left[tail + i] * out + head.left[i] * in;
        m_buffer.right[tail + i] = m_buffer.right[tail + i] * out + head.right[i] * in;
    }
    // Chunks rarely end right at the overlap; what the head holds beyond it follows unmixed.
    m_buffer.append(head, mixed);
}

void AudioTrack::noteDecoderProblems()
{
    if (!m_decoder)
        return;
    m_damaged += m_decoder->damagedPackets();
    // The first error is kept, as later rounds of the same file may well meet it again.
    if (m_readError.isEmpty())
        m_readError = m_decoder->readError();
}

QString AudioTrack::problems() const
{
    QStringList what;
    // Adds the running decoder's count to that of the finished rounds. Nothing counts twice,
    // because beginRound() drops a decoder right after its count is taken over.
    if (const int damaged = m_damaged + (m_decoder ? m_decoder->damagedPackets() : 0); damaged > 0)
        what << QStringLiteral("%1 damaged %2 left out").arg(damaged).arg(damaged == 1 ? "packet" : "packets");
    QString readError = m_readError;
    if (readError.isEmpty() && m_decoder)
        readError = m_decoder->readError();
    if (!readError.isEmpty())
        what << readError;
    if (what.isEmpty())
        return {};
    return QStringLiteral("--audio %1: ").arg(DisplayPath(m_path)) + what.join(QStringLiteral("; "));
}

} // namespace orb
