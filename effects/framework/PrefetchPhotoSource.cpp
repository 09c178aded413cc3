#include "effects/framework/PrefetchPhotoSource.h"

#include "effects/framework/PhotoCard.h"
#include "effects/framework/ShowOptions.h"
#include "platform/clock/ProgramClock.h"

#include <QLocale>
#include <QThread>
#include <QTimeZone>

#include <algorithm>
#include <chrono>

namespace orb {

namespace {

// How often a window waiting for a photo that has not started looks for
// workers stuck on look-ahead (wall ms).
constexpr qint64 StuckLookEveryMs = 100;

WallClock steadyWall()
{
    return [] {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    };
}

// Runs one decode on a worker. What it needs is its own: a worker left behind
// when the source is gone still finds it. Captions are written in the
// language and zone taken when the source was made, on its thread: looking up
// the system's zone fills caches inside Qt and the C library, which workers
// would otherwise do side by side.
struct DecodeRunner {
    QLocale locale;
    QTimeZone zone;
    std::shared_ptr<std::atomic<bool>> closing;
    std::shared_ptr<FailedPhotos> failed;
    PrefetchPhotoSource::Decoder decode;
    PrefetchPhotoSource::WallClock wall;
    qint64 budget = 0;
    std::shared_ptr<std::atomic<bool>> failureSeen;

    void operator()(DecodeJob &job) const
    {
        DecodeJob *j = &job;
        auto notWanted = [j, closing = closing.get()] { return j->dropped.load() || closing->load(); };
        PhotoLoadResult r;
        if (notWanted()) {
            r.error = QStringLiteral("not needed any more");
            r.cancelled = true;
        } else {
            j->startedMs.store(wall());
            LoadControl control;
            control.cancelled = notWanted;
            control.blocking = [j, wall = &wall](bool on) { j->blockedSinceMs.store(on ? (*wall)() : -1); };
            control.maxDecodeBytes = budget;
            control.blocking(true);
            const bool skip = failed->Skip(j->path);
            control.blocking(false);
            if (skip) {
                r.error = QStringLiteral("failed before");
            } else {
                // The picture the window will show, made here: its card
                // composed and its mip levels made, off the UI thread.
                r = PresentPhoto(decode(j->path, j->presentation.fit, control), j->path, j->presentation, locale, zone);
                if (r.ok()) {
                    failed->NoteDecoded(j->path); // a file changed since it failed
                } else if (!r.cancelled) {
                    failed->NoteFailed(j->path, r.stamp, r.error);
                    failureSeen->store(true);
                }
            }
            j->tookMs.store(wall() - j->startedMs.load());
        }
        j->finish(std::move(r));
    }
};

} // namespace

PrefetchPhotoSource::PrefetchPhotoSource() : PrefetchPhotoSource(Limits{}) {}

PrefetchPhotoSource::PrefetchPhotoSource(Limits limits, Decoder decode, WallClock wall)
    : m_limits(limits), m_decode(std::move(decode)), m_wall(wall ? std::move(wall) : steadyWall()),
      m_cache(m_queue, limits.maxBytes, limits.maxEntries),
      m_stuck({limits.holdTimeoutMs, limits.stuckCallMs, limits.maxStuckWorkers}),
      m_scouts(m_queue, m_closing, m_failed, m_wall)
{
    const int threads = limits.threads > 0 ? limits.threads : std::max(1, QThread::idealThreadCount() - 1);
    m_workers =
        std::make_unique<DecodeWorkers>(m_queue, threads,
                                        DecodeRunner{QLocale(), QTimeZone::systemTimeZone(), m_closing, m_failed,
                                                     m_decode, m_wall, decodeBudget(), m_failureSeen});
}

PrefetchPhotoSource::~PrefetchPhotoSource()
{
    // Queued look-ahead is not decoded any more and running decodes stop. A
    // worker stuck in the file system is left behind rather than keeping the
    // program from ending.
    shutDown(2000);
}

void PrefetchPhotoSource::stopDecodingAhead()
{
    m_closing->store(true);
}

bool PrefetchPhotoSource::shutDown(int ms)
{
    stopDecodingAhead();
    return m_workers->stop(ms);
}

void PrefetchPhotoSource::waitForIdle()
{
    m_queue->waitUntilIdle(-1);
}

void PrefetchPhotoSource::ListChanged()
{
    m_scouts.stopAll();
    m_failureSeen->store(false);
    m_failed->Clear();
}

bool PrefetchPhotoSource::KnownBad(const QString &path) const
{
    return m_failed->Failed(path);
}

void PrefetchPhotoSource::RunInBackground(std::function<void()> task)
{
    m_queue->pushTask([task = std::move(task)] {
        task();
        return false;
    });
}

int PrefetchPhotoSource::extraWorkers() const
{
    return m_stuck.replaced() + m_scouts.farRunning();
}

bool PrefetchPhotoSource::wanted(const DecodeCache::Entry &e) const
{
    for (const auto &[client, list] : m_wants)
        for (const Wanted &w : list)
            if (w.presentation == e.presentation && w.path == e.path)
                return true;
    return false;
}

void PrefetchPhotoSource::refill()
{
    reapStuck();
    // Photos taken that no running window will take again leave the cache, and
    // so do photos that failed: a window skips those without taking them
    // (KnownBad), and looking again when one is still wanted is what finds a
    // file that changed (the worker's look at a known one is a single stat).
    auto failedResult = [](const DecodeCache::Entry &e) { return e.job->finished() && !e.job->result().ok(); };
    m_cache.eraseIf([&](const DecodeCache::Entry &e) { return (e.taken && !wanted(e)) || failedResult(e); });
    // Every window's next photo first, then every window's second, and so on.
    std::size_t longest = 0;
    for (const auto &[client, list] : m_wants)
        longest = std::max(longest, list.size());
    for (std::size_t rank = 0; rank < longest; ++rank) {
        for (const auto &[client, list] : m_wants) {
            if (rank >= list.size())
                continue;
            const Wanted &w = list[rank];
            if (m_cache.find(w.path, w.presentation) != m_cache.end() || m_failed->Stuck(w.path))
                continue;
            if (!m_cache.makeRoom(m_cache.estimateFor(w.presentation), [this](const auto &e) { return wanted(e); }))
                return; // what is wanted already fills the cache
            m_cache.add(w.path, w.presentation, false);
        }
    }
}

void PrefetchPhotoSource::WillNeed(PhotoClient client, const ShowOptions &options, int from,
                                   const PhotoPresentation &presentation, int count)
{
    // Fonts are loaded here, before a worker writes the first caption.
    if (presentation.composed())
        ReadyCaptionText();
    std::vector<Wanted> list;
    const int n = options.PhotoCount();
    from = std::clamp(from, 0, n);
    count = std::max(count, 0);
    auto want = [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const QString path = options.PhotoAt(i);
            if (!path.isEmpty())
                list.push_back({path, presentation});
        }
    };
    want(from, std::min(n, from + count));
    // Past the end the list is shuffled anew, in an order no one knows yet. A
    // list no longer than the look-ahead comes round whole before the window
    // has taken `count` photos, so the photos before the cursor are wanted too.
    if (n <= count)
        want(0, from);
    // Such a list comes round again within the look-ahead: each photo taken
    // now is wanted again, so it stays decoded instead of being decoded anew.
    for (int round = n; n > 0 && round < count; round += n)
        want(0, n);
    m_wants[client] = std::move(list);
    // A photo failed since the last scout set out: look over the list ahead.
    if (m_failureSeen->load() && n > 0) {
        if (m_scouts.done(client)) {
            m_failureSeen->store(false);
            m_scouts.start(client, options, from);
            ++m_scoutsStarted;
            m_workers->setExtra(extraWorkers());
        }
    }
    refill();
}

void PrefetchPhotoSource::Forget(PhotoClient client)
{
    m_wants.erase(client);
    m_scouts.stop(client);
    // What only that window wanted goes at once (decodes in flight stop), so
    // a closed window's look-ahead is not kept until the room is needed.
    m_cache.dropIf([this](const DecodeCache::Entry &e) { return !wanted(e); });
}

void PrefetchPhotoSource::reapStuck()
{
    m_stuck.forgetFinishedDecodes();
    // A scout or a look-ahead decode stuck in a file-system call holds its
    // worker as surely as a decode a window waits for: it is given up the same
    // way (the photo a window waits for is left to that wait), and another
    // worker takes its place.
    const qint64 now = m_wall();
    m_scouts.giveUpStuck(
        [&](const std::shared_ptr<PhotoScout> &run) { return m_stuck.giveUpScout(run, *m_failed, now); });
    m_cache.eraseIf([&](const DecodeCache::Entry &e) {
        if (!m_stuck.giveUpLookAhead(e.job, m_waitedJob, *m_failed, now))
            return false;
        ++m_timeouts;
        return true;
    });
    m_stuck.forgetFinishedScouts();
    m_workers->setExtra(extraWorkers());
}

PhotoLoadResult PrefetchPhotoSource::Load(const QString &path, const PhotoPresentation &presentation)
{
    if (presentation.composed())
        ReadyCaptionText();
    reapStuck();
    // A request for another presentation of the path (the card options
    // changed since the look-ahead asked) is another entry, made anew.
    auto it = m_cache.find(path, presentation);
    // A photo that failed before is skipped at once, without waiting for a
    // worker, unless the look-ahead has already looked at it again (a file
    // that changed since is decoded then).
    const bool decided = it != m_cache.end() && it->job->finished();
    if (m_failed->Stuck(path) || (!decided && m_failed->Failed(path))) {
        if (it != m_cache.end())
            m_cache.drop(it);
        m_failureSeen->store(true);
        return {{}, QStringLiteral("%1 failed before").arg(path)};
    }
    if (it == m_cache.end()) {
        ++m_misses;
        it = m_cache.add(path, presentation, true);
    } else {
        ++m_hits;
        // Still queued behind look-ahead: it goes first now.
        m_queue->moveToFront(it->job);
    }
    // A photo taken stays in the cache only while a running window will take
    // it again (a short list comes round); the windows' next look-ahead
    // decides (refill).
    const std::shared_ptr<DecodeJob> job = it->job;
    it->taken = true;
    // The window that takes it stands at it: there, it is not wanted any more.
    for (auto &[client, list] : m_wants)
        if (!list.empty() && list.front().presentation == presentation && list.front().path == path)
            list.erase(list.begin());

    // Program time stands still until the photo is there, as it would while
    // decoding on this thread; the app keeps its windows responsive meanwhile.
    // This thread only waits meanwhile, so one more worker may use its core.
    if (m_limits.lendWaitingCore && !job->finished())
        m_workers->setExtra(1 + extraWorkers());
    // While the photo has not started (every worker busy with look-ahead),
    // workers stuck meanwhile are replaced, and a photo that never starts is
    // given up after the time a decode may take.
    m_waitedJob = job;
    const qint64 waitFrom = m_wall();
    qint64 lastLook = waitFrom;
    bool neverStarted = false;
    programClock().holdUntil(
        [&] {
            if (job->finished() || m_stuck.overdue(*job, m_wall()))
                return true;
            if (job->startedMs.load() >= 0)
                return false;
            const qint64 now = m_wall();
            if (now - lastLook >= StuckLookEveryMs) {
                lastLook = now;
                reapStuck();
                if (m_limits.lendWaitingCore)
                    m_workers->setExtra(1 + extraWorkers());
            }
            // No worker left to be had (every replacement is stuck too).
            neverStarted = m_stuck.noWorkerInTime(waitFrom, now);
            return neverStarted;
        },
        -1);
    reapStuck(); // back to the usual number of workers
    m_waitedJob.reset();
    const auto entry = m_cache.find(job);
    if (!job->finished()) {
        if (entry != m_cache.end())
            m_cache.drop(entry);
        ++m_timeouts;
        job->dropped.store(true);
        if (neverStarted && job->startedMs.load() < 0)
            return {{}, QStringLiteral("%1 found no worker in time").arg(path)};
        m_failed->NoteStuck(path);
        // The worker may be stuck for good: another one takes its place, up to
        // a few, so the photos queued behind it are still decoded.
        m_stuck.replaceWaited(job);
        reapStuck();
        return {{}, QStringLiteral("%1 did not arrive in time").arg(path)};
    }
    PhotoLoadResult r = job->result();
    if (r.ok()) {
        m_cache.notePicture(presentation, r.bytes());
        if (const qint64 took = job->tookMs.load(); took >= 0)
            m_decodeMs = m_decodeMs > 0 ? 0.75 * m_decodeMs + 0.25 * double(took) : double(took);
        m_failed->NoteLoaded(path);
    } else if (!r.cancelled) {
        m_failed->NoteFailed(path, r.stamp, r.error);
        m_failureSeen->store(true);
    }
    if (entry != m_cache.end() && (!r.ok() || !wanted(*entry)))
        m_cache.drop(entry);
    m_peakBytes = std::max(m_peakBytes, cachedBytes() + r.bytes());
    return r;
}

} // namespace orb
