#include "effects/framework/DecodeWorkers.h"

#include <algorithm>
#include <system_error>
#include <thread>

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
    ++m_started;
    try {
        std::thread([queue = m_queue, run = m_run] {
            while (DecodeWork work = queue->waitForWork()) {
                bool again = false;
                if (work.job)
                    (*run)(*work.job);
                else
                    again = work.task();
                queue->done(std::move(work), again);
            }
            queue->leave();
        }).detach();
    } catch (const std::system_error &) {
        // No thread to be had: the workers already started carry on.
        m_queue->leave();
        --m_started;
    }
}

void DecodeWorkers::setExtra(int extra)
{
    if (m_stopped)
        return;
    const int allowed = m_base + std::max(0, extra);
    for (int have = m_started; have < allowed; ++have)
        startOne();
    m_queue->setAllowed(allowed);
}

bool DecodeWorkers::stop(int ms)
{
    m_stopped = true;
    m_queue->close();
    return m_queue->waitUntilLeft(ms);
}

} // namespace orb
