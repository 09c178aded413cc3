#include "effects/framework/DecodeWorkers.h"

#include <QDeadlineTimer>

#include <algorithm>

namespace orb {

DecodeWorkers::DecodeWorkers(std::shared_ptr<DecodeQueue> queue, int threads, RunDecode run)
    : m_queue(std::move(queue)), m_run(std::make_shared<const RunDecode>(std::move(run))), m_base(std::max(1, threads))
{
    m_queue->setAllowed(m_base);
    for (int i = 0; i < m_base; ++i)
        startOne();
}

DecodeWorkers::~DecodeWorkers()
{
    if (!m_stopped)
        stop(2000);
}

void DecodeWorkers::startOne()
{
    // Counted in before the thread runs, so a stop right after waits for it.
    m_queue->enter();
    std::unique_ptr<QThread> thread(QThread::create([queue = m_queue, run = m_run] {
        while (DecodeWork work = queue->waitForWork()) {
            bool again = false;
            if (work.job)
                (*run)(*work.job);
            else
                again = work.task();
            queue->done(std::move(work), again);
        }
        queue->leave();
    }));
    thread->setObjectName(QStringLiteral("orbelin decode"));
    thread->start();
    m_threads.push_back(std::move(thread));
}

void DecodeWorkers::setExtra(int extra)
{
    if (m_stopped)
        return;
    const int allowed = m_base + std::max(0, extra);
    for (int have = int(m_threads.size()); have < allowed; ++have)
        startOne();
    m_queue->setAllowed(allowed);
}

bool DecodeWorkers::stop(int ms)
{
    m_stopped = true;
    m_queue->close();
    const bool left = m_queue->waitUntilLeft(ms);
    // A thread that left the queue ends at once; one still stuck is let go
    // rather than destroyed while it runs (that would wait for it), kept where
    // it can be found, and ends with the process.
    static auto *const leftBehind = new std::vector<QThread *>;
    for (std::unique_ptr<QThread> &thread : m_threads)
        if (!thread->wait(left ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(0)))
            leftBehind->push_back(thread.release());
    m_threads.clear();
    return left;
}

} // namespace orb
