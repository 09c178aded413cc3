#include "effects/framework/DecodeCache.h"

#include <algorithm>

namespace orb {

namespace {

qint64 bytesOf(const DecodeJob &job)
{
    return job.finished() ? job.result().bytes() : 0;
}

// Captions and corners do not change a card's size: they are left out.
std::array<int, 5> keyOf(const PhotoPresentation &p)
{
    return {int(p.fit.kind), p.fit.length, int(p.style.kind), p.style.captionPixels, int(p.style.finish)};
}

constexpr std::size_t RecentPictures = 8;

} // namespace

DecodeCache::DecodeCache(std::shared_ptr<DecodeQueue> queue, qint64 maxBytes, int maxEntries)
    : m_queue(std::move(queue)), m_maxBytes(maxBytes), m_maxEntries(maxEntries)
{
}

DecodeCache::iterator DecodeCache::find(const QString &path, const PhotoPresentation &presentation)
{
    return std::find_if(m_entries.begin(), m_entries.end(),
                        [&](const Entry &e) { return e.presentation == presentation && e.path == path; });
}

DecodeCache::iterator DecodeCache::find(const std::shared_ptr<DecodeJob> &job)
{
    return std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &e) { return e.job == job; });
}

DecodeCache::iterator DecodeCache::add(const QString &path, const PhotoPresentation &presentation, bool urgent)
{
    Entry e;
    e.path = path;
    e.presentation = presentation;
    e.order = ++m_order;
    e.job = std::make_shared<DecodeJob>();
    e.job->path = path;
    e.job->presentation = presentation;
    m_queue->push(e.job, urgent);
    m_entries.push_back(std::move(e));
    return std::prev(m_entries.end());
}

void DecodeCache::drop(iterator it)
{
    // Not decoded at all when no worker has it yet, stopped when one has.
    it->job->dropped.store(true);
    m_queue->remove(it->job);
    m_entries.erase(it);
}

void DecodeCache::dropIf(const EntryTest &test)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!test(*it)) {
            ++it;
            continue;
        }
        it->job->dropped.store(true);
        m_queue->remove(it->job);
        it = m_entries.erase(it);
    }
}

void DecodeCache::eraseIf(const EntryTest &test)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (test(*it))
            it = m_entries.erase(it);
        else
            ++it;
    }
}

bool DecodeCache::makeRoom(qint64 bytes, const EntryTest &wanted)
{
    auto fits = [&] { return int(m_entries.size()) < m_maxEntries && committedBytes() + bytes <= m_maxBytes; };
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

qint64 DecodeCache::cachedBytes() const
{
    qint64 total = 0;
    for (const Entry &e : m_entries)
        total += bytesOf(*e.job);
    return total;
}

qint64 DecodeCache::committedBytes() const
{
    qint64 total = 0;
    for (const Entry &e : m_entries)
        total += e.job->finished() ? bytesOf(*e.job) : estimateFor(e.presentation);
    return total;
}

qint64 DecodeCache::estimateFor(const PhotoPresentation &presentation) const
{
    const PhotoFit fit = presentation.fit;
    // The largest of the last few pictures of this fit: a single odd photo
    // does not inflate the estimate for the rest of the run.
    if (auto it = m_recent.find(keyOf(presentation)); it != m_recent.end() && !it->second.empty())
        return *std::max_element(it->second.begin(), it->second.end());
    // Nothing seen yet: as large as the fit allows for common proportions
    // (up to 2:1 across a fixed height, 2:3 along a fixed width).
    const qint64 len = fit.length;
    switch (fit.kind) {
    case PhotoFit::Height: return 2 * len * len * 4;
    case PhotoFit::Width: return len * (len * 3 / 2) * 4;
    case PhotoFit::None: break;
    }
    const QSize box = UnfittedBox();
    return qint64(box.width()) * box.height() * 4;
}

void DecodeCache::notePicture(const PhotoPresentation &presentation, qint64 bytes)
{
    std::deque<qint64> &recent = m_recent[keyOf(presentation)];
    recent.push_back(bytes);
    if (recent.size() > RecentPictures)
        recent.pop_front();
}

} // namespace orb
