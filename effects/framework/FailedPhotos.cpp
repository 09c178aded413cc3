/*
 * Remembers failed and stuck photos in one hash from path to record, with each access to it under
 * m_mutex. The Note methods and Clear raise the change counter before they let the lock go; the
 * queries leave it alone. A stuck mark outranks a failure: a later failure or a worker's decode
 * leaves it standing, and it goes only with NoteLoaded or Clear.
 */
#include "effects/framework/FailedPhotos.h"

#include <algorithm>

namespace orb {

bool FailedPhotos::Skip(const QString &path) const
{
    std::optional<FileStamp> tried;
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_records.constFind(path);
        if (it == m_records.cend())
            return false;
        if (it->stuck)
            return true;
        // Copied out because another thread may drop or change the record once the lock is gone.
        tried = it->stamp;
    }
    // Outside the lock: the stat may take a while on a slow mount.
    return StampOf(path) == tried;
}

bool FailedPhotos::Stuck(const QString &path) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_records.constFind(path);
    return it != m_records.cend() && it->stuck;
}

bool FailedPhotos::Failed(const QString &path) const
{
    QMutexLocker lock(&m_mutex);
    return m_records.contains(path);
}

// The caller must hold m_mutex, and the reference is good only until the hash next changes. A
// known path keeps its order number, so a photo that fails again stays at its old place in
// Entries.
FailedPhotos::Record &FailedPhotos::RecordOf(const QString &path)
{
    auto it = m_records.find(path);
    if (it == m_records.end()) {
        it = m_records.insert(path, {});
        it->order = m_nextOrder++;
    }
    return *it;
}

void FailedPhotos::NoteFailed(const QString &path, std::optional<FileStamp> stamp, const QString &reason)
{
    QMutexLocker lock(&m_mutex);
    Record &r = RecordOf(path);
    if (!r.stuck) {
        r.stamp = stamp;
        // A failure without a reason keeps the one noted earlier.
        if (!reason.isEmpty())
            r.reason = reason;
    }
    Changed();
}

void FailedPhotos::NoteStuck(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    Record &r = RecordOf(path);
    r.stuck = true;
    r.stamp.reset();
    r.reason = QStringLiteral("reading it got stuck");
    Changed();
}

void FailedPhotos::NoteLoaded(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    if (m_records.remove(path) > 0)
        Changed();
}

void FailedPhotos::NoteDecoded(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    if (auto it = m_records.find(path); it != m_records.end() && !it->stuck) {
        m_records.erase(it);
        Changed();
    }
}

void FailedPhotos::Clear()
{
    QMutexLocker lock(&m_mutex);
    m_records.clear();
    Changed();
}

int FailedPhotos::Count() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_records.size());
}

std::vector<FailedPhotos::Entry> FailedPhotos::Entries(int limit, int *total) const
{
    struct Found {
        quint64 order;
        Entry entry;
    };
    std::vector<Found> all;
    {
        QMutexLocker lock(&m_mutex);
        if (total)
            *total = int(m_records.size());
        all.reserve(std::size_t(m_records.size()));
        for (auto it = m_records.cbegin(); it != m_records.cend(); ++it)
            all.push_back({it->order, {it.key(), it->reason}});
    }
    // A negative limit counts as 0. With 10 records and limit 3, only the first 3 places are
    // sorted; the order of the other 7 does not matter.
    const auto first = std::min<std::size_t>(all.size(), std::size_t(std::max(0, limit)));
    std::partial_sort(all.begin(), all.begin() + std::ptrdiff_t(first), all.end(),
                      [](const Found &a, const Found &b) { return a.order < b.order; });
    std::vector<Entry> entries;
    entries.reserve(first);
    for (std::size_t i = 0; i < first; ++i)
        entries.push_back(std::move(all[i].entry));
    return entries;
}

} // namespace orb
