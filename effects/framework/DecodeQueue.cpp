#include "effects/framework/DecodeQueue.h"

#include <algorithm>

namespace orb {

void DecodeQueue::push(std::shared_ptr<DecodeJob> job, bool urgent)
{
    std::lock_guard lock(m_mutex);
    if (urgent)
        m_jobs.push_front(std::move(job));
    else
        m_jobs.push_back(std::move(job));
}

std::shared_ptr<DecodeJob> DecodeQueue::take()
{
    std::lock_guard lock(m_mutex);
    if (m_jobs.empty())
        return nullptr;
    std::shared_ptr<DecodeJob> job = std::move(m_jobs.front());
    m_jobs.pop_front();
    return job;
}

bool DecodeQueue::moveToFront(const std::shared_ptr<DecodeJob> &job)
{
    std::lock_guard lock(m_mutex);
    const auto it = std::find(m_jobs.begin(), m_jobs.end(), job);
    if (it == m_jobs.end())
        return false;
    std::rotate(m_jobs.begin(), it, std::next(it));
    return true;
}

void DecodeQueue::remove(const std::shared_ptr<DecodeJob> &job)
{
    std::lock_guard lock(m_mutex);
    std::erase(m_jobs, job);
}

int DecodeQueue::size() const
{
    std::lock_guard lock(m_mutex);
    return int(m_jobs.size());
}

} // namespace orb
