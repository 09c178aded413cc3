#include "effects/framework/FailedPhotos.h"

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

void FailedPhotos::NoteFailed(const QString &path, std::optional<FileStamp> stamp)
{
    QMutexLocker lock(&m_mutex);
    Record &r = m_records[path];
    if (!r.stuck)
        r.stamp = stamp;
}

void FailedPhotos::NoteStuck(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_records[path] = {true, std::nullopt};
}

void FailedPhotos::NoteLoaded(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_records.remove(path);
}

void FailedPhotos::NoteDecoded(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    if (auto it = m_records.find(path); it != m_records.end() && !it->stuck)
        m_records.erase(it);
}

void FailedPhotos::Clear()
{
    QMutexLocker lock(&m_mutex);
    m_records.clear();
}

int FailedPhotos::Count() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_records.size());
}

} // namespace orb
