/*
 * Hands decodes and background tasks to worker threads under one mutex. A worker calls enter(),
 * loops over waitForWork() and done(), and ends with leave(). One condition variable serves
 * workers waiting for work as well as callers waiting for idleness or departure, so notifications
 * go to all: a single wake-up could reach a waiter whose condition still fails.
 */
#include "effects/framework/DecodeQueue.h"

#include <algorithm>
#include <chrono>

namespace orb {

namespace {

template <typename Pred>
bool waitOn(std::condition_variable &cv, std::unique_lock<std::mutex> &lock, int ms, Pred pred)
{
    if (ms < 0) {
        cv.wait(lock, pred);
        return true;
    }
    // On timeout the result is what pred says at that moment, so an ms of 0 is a plain check.
    return cv.wait_for(lock, std::chrono::milliseconds(ms), pred);
}

} // namespace

void DecodeQueue::push(std::shared_ptr<DecodeJob> job, bool urgent)
{
    {
        std::lock_guard lock(m_mutex);
        // A later urgent decode goes ahead of an earlier one: urgent A, then urgent B, leaves B,
        // A.
        if (urgent)
            m_jobs.push_front(std::move(job));
        else
            m_jobs.push_back(std::move(job));
    }
    m_changed.notify_all();
}

void DecodeQueue::pushTask(std::function<bool()> task)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        m_tasks.push_back(std::move(task));
    }
    m_changed.notify_all();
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
    // Rotating only up to the found job keeps the others in order: A, B, C with C wanted becomes
    // C, A, B.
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

void DecodeQueue::enter()
{
    std::lock_guard lock(m_mutex);
    ++m_workers;
}

void DecodeQueue::leave()
{
    {
        std::lock_guard lock(m_mutex);
        --m_workers;
    }
    m_changed.notify_all();
}

DecodeWork DecodeQueue::waitForWork()
{
    std::unique_lock lock(m_mutex);
    const auto queued = [this] { return !m_jobs.empty() || !m_tasks.empty(); };
    // Once closed, what is queued is handed out at once: each decode finishes
    // its result as not wanted, each task stops.
    m_changed.wait(lock, [&] { return (m_closed && !queued()) || (queued() && (m_closed || m_busy < m_allowed)); });
    DecodeWork work;
    if (!m_jobs.empty()) {
        work.job = std::move(m_jobs.front());
        m_jobs.pop_front();
    } else if (!m_tasks.empty()) {
        work.task = std::move(m_tasks.front());
        m_tasks.pop_front();
    } else {
        // Reached only when closed with nothing queued. The caller was not counted busy, so it
        // must not call done() for this.
        return work;
    }
    // Counted under the same lock as the removal, so waitUntilIdle() cannot see an empty queue
    // while this work is still to run.
    ++m_busy;
    return work;
}

void DecodeQueue::done(DecodeWork &&work, bool again)
{
    {
        std::lock_guard lock(m_mutex);
        --m_busy;
        // Queued again under the lock that lowers m_busy, so a task between two runs does not look
        // like idleness.
        if (again && work.task && !m_closed)
            m_tasks.push_back(std::move(work.task));
    }
    // Destroyed outside the lock: a job's last reference may go with it.
    work = {};
    m_changed.notify_all();
}

void DecodeQueue::setAllowed(int workers)
{
    {
        std::lock_guard lock(m_mutex);
        // Lowering this interrupts nobody: with 3 busy and 2 allowed, new work waits until only 1
        // is busy.
        m_allowed = workers;
    }
    m_changed.notify_all();
}

int DecodeQueue::workers() const
{
    std::lock_guard lock(m_mutex);
    return m_workers;
}

int DecodeQueue::busy() const
{
    std::lock_guard lock(m_mutex);
    return m_busy;
}

void DecodeQueue::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_changed.notify_all();
}

bool DecodeQueue::waitUntilIdle(int ms) const
{
    std::unique_lock lock(m_mutex);
    return waitOn(m_changed, lock, ms, [this] { return m_jobs.empty() && m_tasks.empty() && m_busy == 0; });
}

bool DecodeQueue::waitUntilLeft(int ms) const
{
    std::unique_lock lock(m_mutex);
    return waitOn(m_changed, lock, ms, [this] { return m_workers == 0; });
}

} // namespace orb
