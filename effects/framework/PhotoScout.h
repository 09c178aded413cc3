#pragma once
// The scout: once a photo failed, it looks over a window's list ahead of it,
// on a worker and behind every decode. A file that plainly is no photo (empty,
// no picture format's signature, unreadable) is noted as failed from its first
// bytes, so a folder of damaged files is weeded out in the background and the
// window skips them in bulk instead of waiting for each. A scout stops once it
// has found a few plausible photos ahead, at the end of the list, or when the
// window's look-ahead moves on. A long list ahead is looked over from half-way
// on at the same time, on a worker of its own.
#include "effects/framework/DecodeQueue.h"
#include "effects/framework/FailedPhotos.h"
#include "effects/framework/PhotoSource.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace orb {

class ShowOptions;

// One scout's run over a list.
//
// Ownership: made by the UI thread (PhotoScouts), then shared with the worker
// that runs it. The paths and the end are fixed before it is queued; the
// flags and positions are atomics, written by the worker (done, blocked, at)
// or the UI thread (stop) and read by both; `plausible` is the worker's own.
struct PhotoScout {
    std::shared_ptr<const std::vector<QString>> paths; // the list from the window's cursor on
    qint64 end = 0;                                    // where this scout stops looking
    std::atomic<bool> stop{false};                     // not wanted any more
    std::atomic<bool> done{false};                     // no worker has it or will take it
    std::atomic<qint64> blockedSinceMs{-1};
    std::atomic<qint64> at{0}; // the entry being looked at
    int plausible = 0;         // worker's own

    // On a worker: looks at the next files; true when there are more to look
    // at (the task is then queued again, behind every decode). A file that
    // cannot be a photo is noted as failed.
    bool lookOverChunk(const std::atomic<bool> &closing, FailedPhotos &failed, const WallClock &wall);
};

// The scouts of every window.
//
// Ownership: this object belongs to the UI thread, which makes every call. The
// runs it starts are shared with the workers as PhotoScout says, and so are
// the queue, the closing flag and the failed photos it is given (each with
// its own lock or an atomic).
class PhotoScouts {
public:
    PhotoScouts(std::shared_ptr<DecodeQueue> queue, std::shared_ptr<const std::atomic<bool>> closing,
                std::shared_ptr<FailedPhotos> failed, WallClock wall);

    // Sends the client's scouts over the list from `from` on, in place of the
    // ones it had.
    void start(PhotoClient client, const ShowOptions &options, int from);
    void stop(PhotoClient client);
    void stopAll();
    // Whether the client's scout from its cursor is through (or it has none).
    bool done(PhotoClient client) const;
    // The scouts from half-way on still at work: each has a worker of its own.
    int farRunning() const;
    // Offers each scout to `giveUp`, which takes the ones stuck; where it takes
    // one, all of that client's scouts stop (its next failure sends new ones).
    void giveUpStuck(const std::function<bool(const std::shared_ptr<PhotoScout> &run)> &giveUp);

private:
    std::shared_ptr<DecodeQueue> m_queue;
    std::shared_ptr<const std::atomic<bool>> m_closing;
    std::shared_ptr<FailedPhotos> m_failed;
    WallClock m_wall;
    // Each window's scouts: the one from its cursor first, then one from
    // half-way on where the list ahead is long.
    std::map<PhotoClient, std::vector<std::shared_ptr<PhotoScout>>> m_runs;
};

} // namespace orb
