#include "effects/framework/PrefetchPhotoSource.h"

#include "effects/framework/ShowOptions.h"
#include "platform/clock/ProgramClock.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace orb {

namespace {

qint64 bytesOf(const QFuture<PhotoLoadResult> &f)
{
    return f.isFinished() ? f.result().image.sizeInBytes() : 0;
}

} // namespace

PrefetchPhotoSource::PrefetchPhotoSource() : PrefetchPhotoSource(Limits{}) {}

PrefetchPhotoSource::PrefetchPhotoSource(Limits limits) : m_limits(limits)
{
    const int threads = limits.threads > 0 ? limits.threads : std::max(1, QThread::idealThreadCount() - 1);
    m_pool.setMaxThreadCount(threads);
}

PrefetchPhotoSource::~PrefetchPhotoSource()
{
    waitForIdle();
}

void PrefetchPhotoSource::waitForIdle()
{
    m_pool.waitForDone();
}

std::vector<PrefetchPhotoSource::Entry>::iterator PrefetchPhotoSource::find(const QString &path, PhotoFit fit)
{
    return std::find_if(m_entries.begin(), m_entries.end(),
                        [&](const Entry &e) { return e.fit == fit && e.path == path; });
}

qint64 PrefetchPhotoSource::cachedBytes() const
{
    qint64 total = 0;
    for (const Entry &e : m_entries)
        total += bytesOf(e.future);
    return total;
}

void PrefetchPhotoSource::schedule(const QString &path, PhotoFit fit)
{
    Entry e;
    e.path = path;
    e.fit = fit;
    e.order = ++m_order;
    e.future = QtConcurrent::run(&m_pool, [path, fit] { return LoadPhoto(path, fit); });
    m_entries.push_back(std::move(e));
}

void PrefetchPhotoSource::trim()
{
    // Drop the oldest finished entries while over a bound; decodes in flight
    // finish first (a QFuture cannot be taken back from a worker).
    auto overBound = [&] {
        return int(m_entries.size()) > m_limits.maxEntries || cachedBytes() > m_limits.maxBytes;
    };
    while (overBound()) {
        auto oldest = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->future.isFinished() && (oldest == m_entries.end() || it->order < oldest->order))
                oldest = it;
        if (oldest == m_entries.end())
            break;
        m_entries.erase(oldest);
    }
    m_peakBytes = std::max(m_peakBytes, cachedBytes());
}

PhotoLoadResult PrefetchPhotoSource::Load(const QString &path, PhotoFit fit)
{
    auto it = find(path, fit);
    if (it == m_entries.end()) {
        ++m_misses;
        schedule(path, fit);
        it = std::prev(m_entries.end());
    } else {
        ++m_hits;
    }
    QFuture<PhotoLoadResult> future = it->future;
    m_entries.erase(it);
    // Program time stands still until the photo is there, as it would while
    // decoding on this thread; the app keeps painting meanwhile.
    programClock().holdUntil([&] { return future.isFinished(); });
    PhotoLoadResult r = future.result();
    if (r.ok()) {
        m_largestPicture = m_seenPicture ? std::max(m_largestPicture, qint64(r.image.sizeInBytes()))
                                         : qint64(r.image.sizeInBytes());
        m_seenPicture = true;
    }
    trim();
    m_peakBytes = std::max(m_peakBytes, cachedBytes() + r.image.sizeInBytes());
    return r;
}

qint64 PrefetchPhotoSource::committedBytes() const
{
    // Finished pictures at their size, decodes in flight at the largest seen.
    qint64 total = 0;
    for (const Entry &e : m_entries)
        total += e.future.isFinished() ? bytesOf(e.future) : m_largestPicture;
    return total;
}

void PrefetchPhotoSource::WillNeed(const ShowOptions &options, int from, PhotoFit fit)
{
    trim();
    const int count = options.PhotoCount();
    const int end = std::min(count, std::max(from, 0) + m_limits.lookahead);
    for (int i = std::max(from, 0); i < end; ++i) {
        const QString path = options.PhotoAt(i);
        if (path.isEmpty() || find(path, fit) != m_entries.end())
            continue;
        if (int(m_entries.size()) >= m_limits.maxEntries
            || committedBytes() + m_largestPicture > m_limits.maxBytes)
            break;
        schedule(path, fit);
    }
}

} // namespace orb
