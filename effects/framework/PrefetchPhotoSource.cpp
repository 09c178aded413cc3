#include "effects/framework/PrefetchPhotoSource.h"

#include "effects/framework/ShowOptions.h"
#include "platform/clock/ProgramClock.h"

#include <QThread>

#include <algorithm>
#include <chrono>

namespace orb {

namespace {

qint64 bytesOf(const DecodeJob &job)
{
    return job.finished() ? job.result().image.sizeInBytes() : 0;
}

std::pair<int, int> keyOf(PhotoFit fit)
{
    return {int(fit.kind), fit.length};
}

constexpr std::size_t RecentPictures = 8;

// The scout: how many files a worker looks at before it lets queued decodes
// go first, how many plausible photos ahead are enough, and the most list
// entries one scout looks over.
constexpr int ScoutChunk = 256;
constexpr int ScoutEnough = 8;
constexpr int ScoutMaxPaths = 1 << 20;
// A list ahead longer than this is looked over from half-way on as well.
constexpr int FarScoutFrom = 4 * ScoutChunk;

// How often a window waiting for a photo that has not started looks for
// workers stuck on look-ahead (wall ms).
constexpr qint64 StuckLookEveryMs = 100;

} // namespace

struct PhotoScout {
    std::shared_ptr<const std::vector<QString>> paths; // the list from the window's cursor on
    qint64 end = 0;                                    // where this scout stops looking
    std::atomic<bool> stop{false};                     // not wanted any more
    std::atomic<bool> done{false};                     // no worker has it or will take it
    std::atomic<qint64> blockedSinceMs{-1};
    std::atomic<qint64> at{0}; // the entry being looked at
    int plausible = 0;         // worker's own
};

namespace {

// Looks at the scout's next files; true when there are more to look at (the
// task is then queued again, behind every decode). A file that cannot be a
// photo is noted as failed.
bool scoutChunk(PhotoScout &run, const std::atomic<bool> &closing, FailedPhotos &failed,
                const PrefetchPhotoSource::WallClock &wall)
{
    PhotoScout *r = &run;
    LoadControl control;
    control.cancelled = [r, &closing] { return r->stop.load() || closing.load(); };
    control.blocking = [r, &wall](bool on) { r->blockedSinceMs.store(on ? wall() : -1); };
    for (int i = 0; i < ScoutChunk; ++i) {
        const qint64 at = r->at.load();
        if (control.cancelled() || at >= r->end) {
            r->done.store(true);
            return false;
        }
        const QString &path = (*r->paths)[std::size_t(at)];
        if (!failed.Failed(path)) {
            std::optional<FileStamp> stamp;
            switch (GlanceAtPhoto(path, control, &stamp)) {
            case PhotoGlance::Plausible:
                if (++r->plausible >= ScoutEnough) {
                    r->done.store(true);
                    return false;
                }
                break;
            case PhotoGlance::NotAPhoto:
            case PhotoGlance::Unreadable: failed.NoteFailed(path, stamp); break;
            case PhotoGlance::Cancelled: r->done.store(true); return false;
            }
        }
        r->at.store(at + 1);
    }
    return true;
}

// Runs one decode on a worker. What it needs is its own: a worker left behind
// when the source is gone still finds it.
struct DecodeRunner {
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
                r = decode(j->path, j->fit, control);
                if (r.ok()) {
                    failed->NoteDecoded(j->path); // a file changed since it failed
                } else if (!r.cancelled) {
                    failed->NoteFailed(j->path, r.stamp);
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
    : m_limits(limits), m_decode(std::move(decode)), m_wall(std::move(wall))
{
    if (!m_wall)
        m_wall = [] {
            using namespace std::chrono;
            return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
        };
    const int threads = limits.threads > 0 ? limits.threads : std::max(1, QThread::idealThreadCount() - 1);
    m_workers = std::make_unique<DecodeWorkers>(
        m_queue, threads, DecodeRunner{m_closing, m_failed, m_decode, m_wall, decodeBudget(), m_failureSeen});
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
    while (!m_scouts.empty())
        stopScout(m_scouts.begin()->first);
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

void PrefetchPhotoSource::scout(const void *client, const ShowOptions &options, int from)
{
    stopScout(client);
    const int n = options.PhotoCount();
    const int count = std::min(n, ScoutMaxPaths);
    auto paths = std::make_shared<std::vector<QString>>();
    paths->reserve(std::size_t(count));
    for (int k = 0; k < count; ++k)
        paths->push_back(options.PhotoAt((from + k) % n));
    // A long list is looked over from two places at once: from the cursor,
    // and from half-way on with a worker of its own, so that in a long run of
    // damaged files the first good photo is found in about half the time.
    // Where photos are good, both stop within a few files.
    std::vector<qint64> starts{0};
    if (count > FarScoutFrom)
        starts.push_back(count / 2);
    std::vector<std::shared_ptr<PhotoScout>> &runs = m_scouts[client];
    for (qint64 start : starts) {
        auto run = std::make_shared<PhotoScout>();
        run->paths = paths;
        run->at = start;
        run->end = count;
        runs.push_back(run);
        m_queue->pushTask([run, closing = m_closing, failed = m_failed, wall = m_wall] {
            return scoutChunk(*run, *closing, *failed, wall);
        });
    }
    ++m_scoutsStarted;
    m_workers->setExtra(extraWorkers());
}

void PrefetchPhotoSource::stopScout(const void *client)
{
    if (auto it = m_scouts.find(client); it != m_scouts.end()) {
        for (const std::shared_ptr<PhotoScout> &run : it->second)
            run->stop.store(true);
        m_scouts.erase(it);
    }
}

bool PrefetchPhotoSource::scoutDone(const void *client) const
{
    const auto it = m_scouts.find(client);
    return it == m_scouts.end() || it->second.front()->done.load();
}

int PrefetchPhotoSource::extraWorkers() const
{
    int far = 0;
    for (const auto &[client, runs] : m_scouts)
        for (std::size_t i = 1; i < runs.size(); ++i)
            far += runs[i]->done.load() ? 0 : 1;
    return int(m_stuck.size() + m_stuckScouts.size()) + far;
}

bool PrefetchPhotoSource::stuck(const DecodeJob &job) const
{
    const qint64 now = m_wall();
    const qint64 started = job.startedMs.load(), blocked = job.blockedSinceMs.load();
    return (started >= 0 && now - started > m_limits.holdTimeoutMs) ||
           (blocked >= 0 && now - blocked > m_limits.stuckCallMs);
}

PrefetchPhotoSource::Entries::iterator PrefetchPhotoSource::find(const QString &path, PhotoFit fit)
{
    return std::find_if(m_entries.begin(), m_entries.end(),
                        [&](const Entry &e) { return e.fit == fit && e.path == path; });
}

bool PrefetchPhotoSource::wanted(const Entry &e) const
{
    for (const auto &[client, list] : m_wants)
        for (const Wanted &w : list)
            if (w.fit == e.fit && w.path == e.path)
                return true;
    return false;
}

qint64 PrefetchPhotoSource::cachedBytes() const
{
    qint64 total = 0;
    for (const Entry &e : m_entries)
        total += bytesOf(*e.job);
    return total;
}

qint64 PrefetchPhotoSource::estimateFor(PhotoFit fit) const
{
    // The largest of the last few pictures of this fit: a single odd photo
    // does not inflate the estimate for the rest of the run.
    if (auto it = m_recent.find(keyOf(fit)); it != m_recent.end() && !it->second.empty())
        return *std::max_element(it->second.begin(), it->second.end());
    // Nothing seen yet: as large as the fit allows for common proportions
    // (up to 2:1 across a fixed height, 2:3 along a fixed width).
    const qint64 len = fit.kind == PhotoFit::None ? UnfittedLongSide() : fit.length;
    switch (fit.kind) {
    case PhotoFit::Height: return 2 * len * len * 4;
    case PhotoFit::Width: return len * (len * 3 / 2) * 4;
    case PhotoFit::None: break;
    }
    return len * (len * 3 / 4) * 4;
}

qint64 PrefetchPhotoSource::committedBytes() const
{
    qint64 total = 0;
    for (const Entry &e : m_entries)
        total += e.job->finished() ? bytesOf(*e.job) : estimateFor(e.fit);
    return total;
}

void PrefetchPhotoSource::notePicture(PhotoFit fit, qint64 bytes)
{
    std::deque<qint64> &recent = m_recent[keyOf(fit)];
    recent.push_back(bytes);
    if (recent.size() > RecentPictures)
        recent.pop_front();
}

void PrefetchPhotoSource::schedule(const QString &path, PhotoFit fit, bool urgent)
{
    Entry e;
    e.path = path;
    e.fit = fit;
    e.order = ++m_order;
    e.job = std::make_shared<DecodeJob>();
    e.job->path = path;
    e.job->fit = fit;
    m_queue->push(e.job, urgent);
    m_entries.push_back(std::move(e));
}

void PrefetchPhotoSource::drop(Entries::iterator it)
{
    // Not decoded at all when no worker has it yet, stopped when one has.
    it->job->dropped.store(true);
    m_queue->remove(it->job);
    m_entries.erase(it);
}

bool PrefetchPhotoSource::makeRoom(qint64 bytes)
{
    auto fits = [&] {
        return int(m_entries.size()) < m_limits.maxEntries && committedBytes() + bytes <= m_limits.maxBytes;
    };
    while (!fits()) {
        // The oldest entry that no running window wants goes first.
        auto victim = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (!wanted(*it) && (victim == m_entries.end() || it->order < victim->order))
                victim = it;
        if (victim == m_entries.end())
            return false;
        drop(victim);
    }
    return true;
}

void PrefetchPhotoSource::refill()
{
    reapStuck();
    // Photos taken that no running window will take again leave the cache, and
    // so do photos that failed: a window skips those without taking them
    // (KnownBad), and looking again when one is still wanted is what finds a
    // file that changed (the worker's look at a known one is a single stat).
    auto failedResult = [](const Entry &e) { return e.job->finished() && !e.job->result().ok(); };
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if ((it->taken && !wanted(*it)) || failedResult(*it))
            it = m_entries.erase(it);
        else
            ++it;
    }
    // Every window's next photo first, then every window's second, and so on.
    std::size_t longest = 0;
    for (const auto &[client, list] : m_wants)
        longest = std::max(longest, list.size());
    for (std::size_t rank = 0; rank < longest; ++rank) {
        for (const auto &[client, list] : m_wants) {
            if (rank >= list.size())
                continue;
            const Wanted &w = list[rank];
            if (find(w.path, w.fit) != m_entries.end() || m_failed->Stuck(w.path))
                continue;
            if (!makeRoom(estimateFor(w.fit)))
                return; // what is wanted already fills the cache
            schedule(w.path, w.fit, false);
        }
    }
}

void PrefetchPhotoSource::WillNeed(const void *client, const ShowOptions &options, int from, PhotoFit fit, int count)
{
    std::vector<Wanted> list;
    const int n = options.PhotoCount();
    from = std::clamp(from, 0, n);
    count = std::max(count, 0);
    auto want = [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const QString path = options.PhotoAt(i);
            if (!path.isEmpty())
                list.push_back({path, fit});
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
        if (scoutDone(client)) {
            m_failureSeen->store(false);
            scout(client, options, from);
        }
    }
    refill();
}

void PrefetchPhotoSource::Forget(const void *client)
{
    m_wants.erase(client);
    stopScout(client);
    // What only that window wanted goes at once (decodes in flight stop), so
    // a closed window's look-ahead is not kept until the room is needed.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (wanted(*it)) {
            ++it;
            continue;
        }
        it->job->dropped.store(true);
        m_queue->remove(it->job);
        it = m_entries.erase(it);
    }
}

void PrefetchPhotoSource::reapStuck()
{
    std::erase_if(m_stuck, [](const std::shared_ptr<DecodeJob> &job) { return job->finished(); });
    // A scout stuck in a file-system call: the file is noted as stuck and
    // another worker takes its place, as for a stuck decode.
    const qint64 now = m_wall();
    for (auto &[client, runs] : m_scouts) {
        for (const std::shared_ptr<PhotoScout> &run : runs) {
            const qint64 blocked = run->blockedSinceMs.load();
            if (!run->done.load() && blocked >= 0 && now - blocked > m_limits.stuckCallMs &&
                int(m_stuck.size() + m_stuckScouts.size()) < m_limits.maxStuckWorkers) {
                const qint64 at = run->at.load();
                if (at < run->end)
                    m_failed->NoteStuck((*run->paths)[std::size_t(at)]);
                m_stuckScouts.push_back(run);
                // All of the window's scouts stop: its next failure sends new ones.
                for (const std::shared_ptr<PhotoScout> &other : runs)
                    other->stop.store(true);
            }
        }
    }
    std::erase_if(m_scouts, [](const auto &item) { return item.second.front()->stop.load(); });
    // A look-ahead decode stuck in a file-system call holds its worker as
    // surely as one a window waits for: it is given up the same way (the
    // photo a window waits for is left to that wait), and another worker takes
    // its place. A decode that is merely long is left to run: it can still be
    // stopped, and its photo's own limit counts once a window waits for it.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const qint64 blocked = it->job->blockedSinceMs.load();
        if (it->job != m_waitedJob && !it->job->finished() && blocked >= 0 && now - blocked > m_limits.stuckCallMs &&
            int(m_stuck.size() + m_stuckScouts.size()) < m_limits.maxStuckWorkers) {
            it->job->dropped.store(true);
            m_failed->NoteStuck(it->path);
            ++m_timeouts;
            m_stuck.push_back(it->job);
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(m_stuckScouts, [](const std::shared_ptr<PhotoScout> &run) { return run->done.load(); });
    m_workers->setExtra(extraWorkers());
}

PhotoLoadResult PrefetchPhotoSource::Load(const QString &path, PhotoFit fit)
{
    reapStuck();
    auto it = find(path, fit);
    // A photo that failed before is skipped at once, without waiting for a
    // worker, unless the look-ahead has already looked at it again (a file
    // that changed since is decoded then).
    const bool decided = it != m_entries.end() && it->job->finished();
    if (m_failed->Stuck(path) || (!decided && m_failed->Failed(path))) {
        if (it != m_entries.end())
            drop(it);
        m_failureSeen->store(true);
        return {{}, QStringLiteral("%1 failed before").arg(path)};
    }
    if (it == m_entries.end()) {
        ++m_misses;
        schedule(path, fit, true);
        it = std::prev(m_entries.end());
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
        if (!list.empty() && list.front().fit == fit && list.front().path == path)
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
            if (job->finished() || stuck(*job))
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
            neverStarted = int(m_stuck.size() + m_stuckScouts.size()) >= m_limits.maxStuckWorkers &&
                           now - waitFrom > m_limits.holdTimeoutMs;
            return neverStarted;
        },
        -1);
    reapStuck(); // back to the usual number of workers
    m_waitedJob.reset();
    const auto entry = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &e) { return e.job == job; });
    if (!job->finished()) {
        if (entry != m_entries.end())
            drop(entry);
        ++m_timeouts;
        job->dropped.store(true);
        if (neverStarted && job->startedMs.load() < 0)
            return {{}, QStringLiteral("%1 found no worker in time").arg(path)};
        m_failed->NoteStuck(path);
        // The worker may be stuck for good: another one takes its place, up to
        // a few, so the photos queued behind it are still decoded.
        if (int(m_stuck.size()) < m_limits.maxStuckWorkers)
            m_stuck.push_back(job);
        reapStuck();
        return {{}, QStringLiteral("%1 did not arrive in time").arg(path)};
    }
    PhotoLoadResult r = job->result();
    if (r.ok()) {
        notePicture(fit, r.image.sizeInBytes());
        if (const qint64 took = job->tookMs.load(); took >= 0)
            m_decodeMs = m_decodeMs > 0 ? 0.75 * m_decodeMs + 0.25 * double(took) : double(took);
        m_failed->NoteLoaded(path);
    } else if (!r.cancelled) {
        m_failed->NoteFailed(path, r.stamp);
        m_failureSeen->store(true);
    }
    if (entry != m_entries.end() && (!r.ok() || !wanted(*entry)))
        drop(entry);
    m_peakBytes = std::max(m_peakBytes, cachedBytes() + r.image.sizeInBytes());
    return r;
}

} // namespace orb
