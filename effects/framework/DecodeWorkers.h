#pragma once
// The look-ahead's own worker threads: a fixed set that takes work from a
// DecodeQueue, and one more started explicitly for each worker that got stuck
// (in a file-system call that does not return) or while a window waits for a
// photo and lends its core. Nothing resizes a pool while work runs: the number
// of workers allowed to be busy is the queue's to count, and a thread, once
// started, stays until the queue is closed.
//
// Ownership: the object itself (the threads it started) belongs to the
// thread that made it, the UI thread; the threads share only the queue and the
// function that runs a decode, both held by shared pointers so that a worker
// left behind in the kernel at the end still finds them.
#include "effects/framework/DecodeQueue.h"

#include <QThread>

#include <functional>
#include <memory>
#include <vector>

namespace orb {

class DecodeWorkers {
public:
    using RunDecode = std::function<void(DecodeJob &job)>;

    // Starts `threads` workers (at least one).
    DecodeWorkers(std::shared_ptr<DecodeQueue> queue, int threads, RunDecode run);
    // Stops as stop(2000) does, unless stopped already.
    ~DecodeWorkers();
    DecodeWorkers(const DecodeWorkers &) = delete;
    DecodeWorkers &operator=(const DecodeWorkers &) = delete;

    // Lets `extra` workers more than the fixed set be busy at once, starting
    // threads where there are too few. Taking them back lets busy workers
    // finish; they take no more work until fewer are busy than allowed.
    void setExtra(int extra);
    // Threads started so far.
    int started() const { return int(m_threads.size()); }
    // Closes the queue and waits up to ms for every worker to leave. False when
    // one is still busy (stuck in the kernel): it is left behind, and ends
    // with the process.
    bool stop(int ms);

private:
    void startOne();

    std::shared_ptr<DecodeQueue> m_queue;
    std::shared_ptr<const RunDecode> m_run;
    int m_base = 1;
    std::vector<std::unique_ptr<QThread>> m_threads;
    bool m_stopped = false;
};

} // namespace orb
