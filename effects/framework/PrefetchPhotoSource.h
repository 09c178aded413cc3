#pragma once
// Decodes photos on worker threads ahead of need.
//
// Windows say which list entries they will load next (WillNeed); those are
// decoded into a cache for the window's fit. A load takes its photo from the
// cache; one still being decoded (or not asked for in time) holds the program
// clock until it is ready, so order and timing stay exactly those of a
// synchronous load while the frames keep coming. The cache is bounded in bytes
// and in entries; photos nobody took are dropped oldest first. A reshuffle or a
// reload simply makes the next loads miss the cache.
#include "effects/framework/PhotoSource.h"

#include <QFuture>
#include <QThreadPool>

#include <cstdint>
#include <vector>

namespace orb {

class PrefetchPhotoSource : public PhotoSource {
public:
    struct Limits {
        qint64 maxBytes = 384LL * 1024 * 1024; // decoded pictures held at once
        int maxEntries = 12;                   // decoded or in flight
        int lookahead = 3;                     // entries after a window's cursor
        int threads = 0;                       // 0: the cores less one, at least one
    };
    PrefetchPhotoSource();
    explicit PrefetchPhotoSource(Limits limits);
    ~PrefetchPhotoSource() override;

    PhotoLoadResult Load(const QString &path, PhotoFit fit) override;
    void WillNeed(const ShowOptions &options, int from, PhotoFit fit) override;

    // Figures for tools and tests.
    qint64 cachedBytes() const;
    int cachedEntries() const { return int(m_entries.size()); }
    qint64 peakCachedBytes() const { return m_peakBytes; }
    int hits() const { return m_hits; }
    int misses() const { return m_misses; }
    // Waits for every decode in flight (tests, shutdown).
    void waitForIdle();

private:
    struct Entry {
        QString path;
        PhotoFit fit;
        QFuture<PhotoLoadResult> future;
        std::uint64_t order = 0;
    };
    std::vector<Entry>::iterator find(const QString &path, PhotoFit fit);
    void schedule(const QString &path, PhotoFit fit);
    void trim();
    qint64 committedBytes() const;

    Limits m_limits;
    QThreadPool m_pool;
    std::vector<Entry> m_entries;
    std::uint64_t m_order = 0;
    qint64 m_peakBytes = 0;
    // Until a picture has been seen, a decode in flight counts as 16 MB.
    qint64 m_largestPicture = 16LL * 1024 * 1024;
    bool m_seenPicture = false;
    int m_hits = 0;
    int m_misses = 0;
};

} // namespace orb
