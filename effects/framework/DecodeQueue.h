#pragma once
// The decodes waiting for a worker, in the order workers take them: most
// urgent first, then look-ahead in the order it was asked for. A decode that a
// window waits for can be moved to the front while it still waits, so no
// window ever waits behind look-ahead work.
//
// Each queued decode is paired with one task on the thread pool; a task takes
// whichever decode is first when it runs, not the one it was started for.
// Safe to use from any thread.
#include "effects/framework/PhotoLoader.h"

#include <QFuture>
#include <QPromise>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

namespace orb {

// One decode: what to decode, and where it stands, written by its worker and
// read by a waiting window.
struct DecodeJob {
    QString path;
    PhotoFit fit;
    std::atomic<bool> dropped{false};       // not wanted any more
    std::atomic<qint64> startedMs{-1};      // when a worker began it
    std::atomic<qint64> blockedSinceMs{-1}; // inside a file-system call since
    std::atomic<qint64> tookMs{-1};         // how long the decode took, once done
    QPromise<PhotoLoadResult> promise;      // its result
};

class DecodeQueue {
public:
    void push(std::shared_ptr<DecodeJob> job, bool urgent);
    // The first job, taken out of the queue; null when none waits.
    std::shared_ptr<DecodeJob> take();
    // Moves a job that still waits to the front; false when a worker has it.
    bool moveToFront(const std::shared_ptr<DecodeJob> &job);
    // Takes a job that still waits out of the queue (its result never comes).
    void remove(const std::shared_ptr<DecodeJob> &job);
    int size() const;

private:
    mutable std::mutex m_mutex;
    std::deque<std::shared_ptr<DecodeJob>> m_jobs;
};

} // namespace orb
