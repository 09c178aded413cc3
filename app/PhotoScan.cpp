#include "app/PhotoScan.h"

#include "platform/base/ThreadPriority.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace orb {

namespace {

std::atomic<int> g_threadsRunning{0};

} // namespace

// What the scanning thread and the list's thread share. The thread holds its
// own reference, so a cancelled scan's thread may outlive its PhotoScan.
struct PhotoScan::Job {
    std::atomic<bool> stop{false};
    std::atomic<int> found{0};
    std::mutex mutex;
    std::condition_variable ended;
    // Guarded by mutex:
    std::deque<QStringList> folders; // handed over, not yet taken; never empty lists
    bool done = false;
    ScanStatus status;

    std::thread thread;
};

PhotoScan::PhotoScan(PhotoList &list, QObject *parent) : QObject(parent), m_list(list)
{
    m_tick.setInterval(TickInterval);
    connect(&m_tick, &QTimer::timeout, this, &PhotoScan::Tick);
}

PhotoScan::~PhotoScan()
{
    // Ending the program: a thread that stops at once is joined, so nothing
    // runs on behind; one held by the system is left to end on its own.
    if (m_job) {
        m_job->stop = true;
        Drop(true);
    }
}

int PhotoScan::ThreadsRunning()
{
    return g_threadsRunning.load();
}

ScanStatus PhotoScan::Start(const QString &folder)
{
    Cancel();
    m_found = 0;
    ScanStatus status = CheckScanFolder(folder, m_list.PortableListing());
    if (!status.ok())
        return status;

    auto job = std::make_shared<Job>();
    const ScanOptions options = m_list.Options();
    ++g_threadsRunning;
    job->thread = std::thread([job, folder, options, hook = m_folderHook] {
        // Background work: where the window's thread and the scan want the
        // same core, the window goes first.
        LowerThisThreadsPriority();
        ScanStatus result = WalkPhotoFolders(
            folder, options,
            [&job, &hook](QStringList &&photos) {
                if (!photos.isEmpty()) {
                    const std::lock_guard lock(job->mutex);
                    job->found += int(photos.size());
                    job->folders.push_back(std::move(photos));
                }
                if (hook)
                    hook();
            },
            &job->stop);
        {
            const std::lock_guard lock(job->mutex);
            job->status = std::move(result);
            job->done = true;
        }
        job->ended.notify_all();
        --g_threadsRunning;
    });
    m_job = std::move(job);
    m_sinceTake.start();
    m_sinceTick.start();
    m_takeCost = 0;
    m_tookLastTick = false;
    m_takeUnfinished = false;
    m_tick.start();
    return {};
}

void PhotoScan::Cancel()
{
    if (!m_job)
        return;
    m_job->stop = true;
    Drop(false);
}

void PhotoScan::Drop(bool waitBriefly)
{
    m_tick.stop();
    std::shared_ptr<Job> job = std::move(m_job);
    m_job.reset();
    bool done = false;
    {
        std::unique_lock lock(job->mutex);
        if (waitBriefly)
            job->ended.wait_for(lock, std::chrono::milliseconds(100), [&] { return job->done; });
        done = job->done;
    }
    if (done)
        job->thread.join(); // ended, or about to: returns at once
    else
        job->thread.detach();
}

void PhotoScan::Tick()
{
    if (!m_job)
        return;
    // A take costs the thread what it does, and what the list's views do
    // about it, until the next tick comes.
    const qint64 sinceTick = m_sinceTick.restart();
    if (m_tookLastTick)
        m_takeCost = std::max<qint64>(0, sinceTick - TickInterval);
    m_tookLastTick = false;
    const qint64 wait = std::max<qint64>(ListInterval(m_list.Count()), TakeCostFactor * m_takeCost);
    const bool due = m_takeUnfinished || m_sinceTake.elapsed() >= wait;

    bool done = false;
    ScanStatus status;
    QElapsedTimer budget;
    budget.start();
    for (;;) {
        QStringList photos;
        {
            const std::lock_guard lock(m_job->mutex);
            done = m_job->done && m_job->folders.empty();
            if (done)
                status = m_job->status;
            if (!(due || m_job->done) || m_job->folders.empty()) {
                m_takeUnfinished = false;
                break;
            }
            if (budget.elapsed() >= TakeBudget) {
                m_takeUnfinished = true; // the rest at the next tick
                break;
            }
            photos = std::move(m_job->folders.front());
            m_job->folders.pop_front();
        }
        m_list.Model()->Append(std::move(photos)); // one update per folder
        m_tookLastTick = true;
    }
    if (m_tookLastTick && !m_takeUnfinished)
        m_sinceTake.start();

    // A receiver may cancel or start another scan; this one is then over.
    const std::shared_ptr<Job> current = m_job;
    if (m_tookLastTick)
        emit appended();
    if (m_job != current)
        return;
    const int found = m_job->found;
    if (found != m_found) {
        m_found = found;
        emit progressed(found);
    }
    if (done && m_job == current) {
        Drop(false);
        emit finished(status);
    }
}

} // namespace orb
