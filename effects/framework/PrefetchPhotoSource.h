#pragma once
// Decodes photos on worker threads ahead of need.
//
// Each running window says which list entries it will load next and how many
// (WillNeed: one photo for most windows, a whole batch for those that build
// several at once) and how it shows them; those are decoded into a cache,
// fitted, made into the window's card and given their mip levels on the
// worker (PresentPhoto), so the window only puts the picture in place. A load
// takes its photo from the cache, where it stays only while a running window
// will take it again (a short list comes round within a look-ahead, so it is
// decoded once, not once per use); one still being decoded, or not asked for
// in time, holds the program clock until it is ready, so order and timing stay
// exactly those of a synchronous load while the frames keep coming. A load that
// misses the cache, or that is still queued when a window waits for it, goes to
// the front of the workers' queue (DecodeQueue.h).
//
// The parts it is made of: the cache of decoded photos, bounded in bytes and
// entries, where the entries no running window wants go first when room is
// needed (DecodeCache.h); the decodes and scouts that get stuck, given up and
// replaced by new workers (StuckDecodes.h); and the scout that, once a photo
// failed, looks over a window's list ahead for files that cannot be photos, so
// the window skips them in bulk (KnownBad; PhotoScout.h). A photo that failed
// or got stuck is not tried again while the list stands (FailedPhotos.h).
// Decodes no longer wanted (a dropped entry, shutting down) stop between rows.
// Scheduling (what each window wants, in which order it is decoded) and the
// figures for tools and tests are kept here.
//
// Threads: the look-ahead owns its workers (DecodeWorkers.h), a fixed set plus
// one started for each stuck worker, one for each scout from half-way on, and
// one while a window waits. Ownership: this object and everything in it
// belongs to the UI thread, which makes every call; the workers share only
// what they are handed by shared pointer: the DecodeQueue (its own lock),
// FailedPhotos (its own lock), the closing and failure flags (atomics), and
// the atomics of each DecodeJob and PhotoScout. A worker writes a job's result
// once; the UI thread reads it once the job says it is finished (DecodeQueue.h).
#include "effects/framework/DecodeCache.h"
#include "effects/framework/DecodeQueue.h"
#include "effects/framework/DecodeWorkers.h"
#include "effects/framework/PhotoScout.h"
#include "effects/framework/PhotoSource.h"
#include "effects/framework/StuckDecodes.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace orb {

class PrefetchPhotoSource : public PhotoSource {
public:
    struct Limits {
        qint64 maxBytes = 384LL * 1024 * 1024; // decoded pictures held at once
        int maxEntries = 96;                   // decoded or in flight
        int threads = 0;                       // 0: the cores less one, at least one
        bool lendWaitingCore = true;           // one more worker while a window waits
        int holdTimeoutMs = 10000;             // longest decode of one photo
        int stuckCallMs = 3000;                // longest single file-system call
        int maxStuckWorkers = 4;               // stuck decodes replaced by new workers
    };
    using Decoder = std::function<PhotoLoadResult(const QString &path, PhotoFit fit, const LoadControl &control)>;
    // Wall time in milliseconds, for the limits above (tests set their own).
    using WallClock = orb::WallClock;

    PrefetchPhotoSource();
    explicit PrefetchPhotoSource(Limits limits, Decoder decode = LoadPhoto, WallClock wall = {});
    ~PrefetchPhotoSource() override;

    PhotoLoadResult Load(const QString &path, const PhotoPresentation &presentation) override;
    void WillNeed(PhotoClient client, const ShowOptions &options, int from, const PhotoPresentation &presentation,
                  int count) override;
    void Forget(PhotoClient client) override;
    void ListChanged() override;
    double decodeMsEstimate() const override { return m_decodeMs; }
    bool KnownBad(const QString &path) const override;
    void RunInBackground(std::function<void()> task) override;

    // Figures for tools and tests.
    qint64 cachedBytes() const { return m_cache.cachedBytes(); }
    int cachedEntries() const { return m_cache.size(); }
    qint64 peakCachedBytes() const { return m_peakBytes; }
    int hits() const { return m_hits; }
    int misses() const { return m_misses; }
    int timeouts() const { return m_timeouts; }
    int scoutsStarted() const { return m_scoutsStarted; }
    int workerThreads() const { return m_workers->started(); }
    const FailedPhotos &failed() const { return *m_failed; }
    // What one decode may use: half the cache's bound.
    qint64 decodeBudget() const { return m_limits.maxBytes / 2; }
    // The bytes a decode in flight of this presentation counts for.
    qint64 estimateFor(const PhotoPresentation &presentation) const { return m_cache.estimateFor(presentation); }
    // Waits for every decode in flight (tests, tools).
    void waitForIdle();
    // From now on no queued decode is started, and the decodes running stop at
    // their next row or read. The first step of shutting down.
    void stopDecodingAhead();
    // Stops decoding and waits up to ms for the workers. False when a worker is
    // still stuck (in the kernel): it is left behind, and the caller should end
    // the process without waiting for it.
    bool shutDown(int ms);

private:
    struct Wanted {
        QString path;
        PhotoPresentation presentation;
    };

    bool wanted(const DecodeCache::Entry &e) const;
    void refill();
    void reapStuck();
    // Workers beyond the fixed set: one for each stuck one, one for each scout
    // from half-way on.
    int extraWorkers() const;

    Limits m_limits;
    Decoder m_decode;
    WallClock m_wall;
    std::shared_ptr<FailedPhotos> m_failed = std::make_shared<FailedPhotos>();
    std::shared_ptr<DecodeQueue> m_queue = std::make_shared<DecodeQueue>();
    std::shared_ptr<std::atomic<bool>> m_closing = std::make_shared<std::atomic<bool>>(false);
    // A photo failed since a scout last started (workers note it too).
    std::shared_ptr<std::atomic<bool>> m_failureSeen = std::make_shared<std::atomic<bool>>(false);
    DecodeCache m_cache;
    StuckDecodes m_stuck;
    PhotoScouts m_scouts;
    std::map<PhotoClient, std::vector<Wanted>> m_wants;
    std::shared_ptr<DecodeJob> m_waitedJob; // the photo a window waits for now
    int m_scoutsStarted = 0;
    double m_decodeMs = 0; // a moving average of the decodes of photos loaded
    qint64 m_peakBytes = 0;
    int m_hits = 0;
    int m_misses = 0;
    int m_timeouts = 0;
    // Last: the workers stop before anything above is destroyed.
    std::unique_ptr<DecodeWorkers> m_workers;
};

} // namespace orb
