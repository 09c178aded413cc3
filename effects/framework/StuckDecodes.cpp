#include "effects/framework/StuckDecodes.h"

#include "effects/framework/FailedPhotos.h"
#include "effects/framework/PhotoScout.h"

namespace orb {

bool StuckDecodes::callStuck(qint64 blockedSince, qint64 now) const
{
    return blockedSince >= 0 && now - blockedSince > m_limits.stuckCallMs;
}

bool StuckDecodes::overdue(const DecodeJob &job, qint64 now) const
{
    const qint64 started = job.startedMs.load(), blocked = job.blockedSinceMs.load();
    return (started >= 0 && now - started > m_limits.holdTimeoutMs) || callStuck(blocked, now);
}

bool StuckDecodes::noWorkerInTime(qint64 waitFrom, qint64 now) const
{
    return replaced() >= m_limits.maxStuckWorkers && now - waitFrom > m_limits.holdTimeoutMs;
}

bool StuckDecodes::giveUpLookAhead(const std::shared_ptr<DecodeJob> &job, const std::shared_ptr<DecodeJob> &waited,
                                   FailedPhotos &failed, qint64 now)
{
    // A look-ahead decode stuck in a file-system call holds its worker as
    // surely as one a window waits for. One that is merely long is left to
    // run: it can still be stopped, and its photo's own limit counts once a
    // window waits for it.
    const qint64 blocked = job->blockedSinceMs.load();
    if (job == waited || job->finished() || !callStuck(blocked, now) || !roomForAnother())
        return false;
    job->dropped.store(true);
    failed.NoteStuck(job->path);
    m_jobs.push_back(job);
    return true;
}

bool StuckDecodes::giveUpScout(const std::shared_ptr<PhotoScout> &run, FailedPhotos &failed, qint64 now)
{
    const qint64 blocked = run->blockedSinceMs.load();
    if (run->done.load() || !callStuck(blocked, now) || !roomForAnother())
        return false;
    const qint64 at = run->at.load();
    if (at < run->end)
        failed.NoteStuck((*run->paths)[std::size_t(at)]);
    m_scouts.push_back(run);
    return true;
}

void StuckDecodes::replaceWaited(std::shared_ptr<DecodeJob> job)
{
    if (int(m_jobs.size()) < m_limits.maxStuckWorkers)
        m_jobs.push_back(std::move(job));
}

void StuckDecodes::forgetFinishedDecodes()
{
    std::erase_if(m_jobs, [](const std::shared_ptr<DecodeJob> &job) { return job->finished(); });
}

void StuckDecodes::forgetFinishedScouts()
{
    std::erase_if(m_scouts, [](const std::shared_ptr<PhotoScout> &run) { return run->done.load(); });
}

} // namespace orb
