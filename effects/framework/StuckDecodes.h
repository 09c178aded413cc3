#pragma once
// Decodes and scouts that got stuck, and the workers that take their places.
//
// A hold for a photo is bounded: a decode that runs too long, or a file-system
// call that does not return in time (a hung network mount), counts as a failed
// photo, its late result is dropped, and a worker takes the stuck one's place
// so the photos queued behind it still come. A look-ahead decode or a scout
// stuck in a call is given up and replaced the same way; a decode that is
// merely long is left to run. The limits count from the moment the decode
// began (or the call was made), never the time a photo waited in the queue.
// Only a few stuck workers are replaced; once that many are stuck, a photo
// that finds no worker within the decode limit is skipped.
//
// Ownership: this object belongs to the UI thread, which makes every call. It
// keeps the stuck jobs and scouts (shared with the workers stuck in them) only
// to count them, and reads nothing of theirs but their atomics.
#include "effects/framework/DecodeQueue.h"

#include <memory>
#include <vector>

namespace orb {

class FailedPhotos;
struct PhotoScout;

class StuckDecodes {
public:
    struct Limits {
        int holdTimeoutMs = 10000; // longest decode of one photo
        int stuckCallMs = 3000;    // longest single file-system call
        int maxStuckWorkers = 4;   // stuck decodes replaced by new workers
    };
    explicit StuckDecodes(Limits limits) : m_limits(limits) {}

    // Whether the decode a window waits for has run out its time (wall ms now).
    bool overdue(const DecodeJob &job, qint64 now) const;
    // Whether a window waiting since `waitFrom` for a decode that has not
    // started gives up: every replacement is stuck too, and the decode limit
    // has passed.
    bool noWorkerInTime(qint64 waitFrom, qint64 now) const;

    // Gives up a look-ahead decode stuck in a file-system call (not `waited`,
    // the photo a window waits for: that is left to the wait): it is dropped,
    // its photo noted as stuck, and a worker replaces it. True when given up.
    bool giveUpLookAhead(const std::shared_ptr<DecodeJob> &job, const std::shared_ptr<DecodeJob> &waited,
                         FailedPhotos &failed, qint64 now);
    // Gives up a scout stuck in a file-system call: the file it looks at is
    // noted as stuck and a worker replaces it. True when given up.
    bool giveUpScout(const std::shared_ptr<PhotoScout> &run, FailedPhotos &failed, qint64 now);
    // A decode a window gave up waiting for: its worker may be stuck for good,
    // so another one takes its place, up to the limit.
    void replaceWaited(std::shared_ptr<DecodeJob> job);
    // Stuck decodes and scouts that came back free their places.
    void forgetFinishedDecodes();
    void forgetFinishedScouts();

    // Workers to start beyond the fixed set, one for each stuck one.
    int replaced() const { return int(m_jobs.size() + m_scouts.size()); }

private:
    bool callStuck(qint64 blockedSince, qint64 now) const;
    bool roomForAnother() const { return replaced() < m_limits.maxStuckWorkers; }

    Limits m_limits;
    std::vector<std::shared_ptr<DecodeJob>> m_jobs;
    std::vector<std::shared_ptr<PhotoScout>> m_scouts; // stuck in a file-system call
};

} // namespace orb
