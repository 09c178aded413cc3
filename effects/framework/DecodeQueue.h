#pragma once
// The work waiting for the look-ahead's workers, and the turnstile they pass to
// take it.
//
// Decodes come first, most urgent first, then look-ahead in the order it was
// asked for; a decode that a window waits for can be moved to the front while
// it still waits, so no window ever waits behind look-ahead work. Background
// tasks (a scout looking over the list) go behind every decode; a task that
// has more to do is queued again at the back, behind the decodes that came
// meanwhile.
//
// Ownership: everything here is shared by the UI thread (which queues, moves
// and removes work and sets how many workers may be busy) and the workers
// (which take work and say when they are done). All of it is guarded by the
// one mutex of this class and touched only through its methods; no lock is
// held while a decode or a task runs. A DecodeJob's own atomics are written by
// the worker that took it and read by the waiting window.
#include "effects/framework/PhotoLoader.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace orb {

// Wall time in milliseconds, as the decodes' times below count it (tests set
// their own).
using WallClock = std::function<qint64()>;

// One decode: what to decode, and where it stands, written by its worker and
// read by a waiting window. The result is the worker's to write, once; the UI
// thread reads it only after finished() said so (the flag's release and
// acquire order the two).
struct DecodeJob {
    QString path;
    PhotoPresentation presentation;
    std::atomic<bool> dropped{false};       // not wanted any more
    std::atomic<qint64> startedMs{-1};      // when a worker began it
    std::atomic<qint64> blockedSinceMs{-1}; // inside a file-system call since
    std::atomic<qint64> tookMs{-1};         // how long the decode took, once done

    void finish(PhotoLoadResult result)
    {
        m_result = std::move(result);
        m_finished.store(true, std::memory_order_release);
    }
    bool finished() const { return m_finished.load(std::memory_order_acquire); }
    // Only once finished().
    const PhotoLoadResult &result() const { return m_result; }

private:
    PhotoLoadResult m_result;
    std::atomic<bool> m_finished{false};
};

// What a worker takes: a decode, or else a background task. A task returns
// true when it wants to run again.
struct DecodeWork {
    std::shared_ptr<DecodeJob> job;
    std::function<bool()> task;
    explicit operator bool() const { return job || task; }
};

class DecodeQueue {
public:
    void push(std::shared_ptr<DecodeJob> job, bool urgent);
    void pushTask(std::function<bool()> task);
    // The first decode, taken out of the queue without passing the turnstile;
    // null when none waits.
    std::shared_ptr<DecodeJob> take();
    // Moves a decode that still waits to the front; false when a worker has it.
    bool moveToFront(const std::shared_ptr<DecodeJob> &job);
    // Takes a decode that still waits out of the queue (its result never comes).
    void remove(const std::shared_ptr<DecodeJob> &job);
    // Decodes waiting (tasks not counted).
    int size() const;

    // The workers' side. A worker enters once, then waits for work until the
    // queue is closed and empty, then leaves.
    void enter();
    void leave();
    // Blocks until there is work and fewer than the allowed number of workers
    // are busy; the caller is busy from then on. Empty once the queue is
    // closed and nothing is left in it.
    DecodeWork waitForWork();
    // The caller is not busy any more; a task that asked for it is queued again
    // (unless the queue is closed).
    void done(DecodeWork &&work, bool again);

    // How many workers may be busy at once (a stuck one counts as busy).
    void setAllowed(int workers);
    int workers() const;
    int busy() const;
    // No task is queued again from now on; workers leave once the decodes still
    // queued are done (each sees that it is not wanted and stops at once).
    void close();
    // Waits until nothing is queued and no worker is busy (ms < 0: for good).
    bool waitUntilIdle(int ms) const;
    // Waits until every worker has left. False when one is still busy at the
    // end of ms.
    bool waitUntilLeft(int ms) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::deque<std::shared_ptr<DecodeJob>> m_jobs;
    std::deque<std::function<bool()>> m_tasks;
    int m_allowed = 1;
    int m_workers = 0;
    int m_busy = 0;
    bool m_closed = false;
};

} // namespace orb
