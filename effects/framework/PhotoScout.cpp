#include "effects/framework/PhotoScout.h"

#include "effects/framework/ShowOptions.h"

#include <algorithm>

namespace orb {

namespace {

// How many files a worker looks at before it lets queued decodes go first,
// how many plausible photos ahead are enough, and the most list entries one
// scout looks over.
constexpr int ScoutChunk = 256;
constexpr int ScoutEnough = 8;
constexpr int ScoutMaxPaths = 1 << 20;
// A list ahead longer than this is looked over from half-way on as well.
constexpr int FarScoutFrom = 4 * ScoutChunk;

} // namespace

bool PhotoScout::lookOverChunk(const std::atomic<bool> &closing, FailedPhotos &failed, const WallClock &wall)
{
    PhotoScout *r = this;
    LoadControl control;
    control.cancelled = [r, &closing] { return r->stop.load() || closing.load(); };
    control.blocking = [r, &wall](bool on) { r->blockedSinceMs.store(on ? wall() : -1); };
    for (int i = 0; i < ScoutChunk; ++i) {
        const qint64 at = r->at.load();
        if (control.cancelled() || at >= r->end) {
            r->done.store(true);
            return false;
        }
        const QString &path = (*r->paths)[std::size_t(at)];
        if (!failed.Failed(path)) {
            std::optional<FileStamp> stamp;
            switch (GlanceAtPhoto(path, control, &stamp)) {
            case PhotoGlance::Plausible:
                if (++r->plausible >= ScoutEnough) {
                    r->done.store(true);
                    return false;
                }
                break;
            case PhotoGlance::NotAPhoto: failed.NoteFailed(path, stamp, QStringLiteral("not a photo")); break;
            case PhotoGlance::Unreadable: failed.NoteFailed(path, stamp, QStringLiteral("could not be read")); break;
            case PhotoGlance::Cancelled: r->done.store(true); return false;
            }
        }
        r->at.store(at + 1);
    }
    return true;
}

PhotoScouts::PhotoScouts(std::shared_ptr<DecodeQueue> queue, std::shared_ptr<const std::atomic<bool>> closing,
                         std::shared_ptr<FailedPhotos> failed, WallClock wall)
    : m_queue(std::move(queue)), m_closing(std::move(closing)), m_failed(std::move(failed)), m_wall(std::move(wall))
{
}

void PhotoScouts::start(PhotoClient client, const ShowOptions &options, int from)
{
    stop(client);
    const int n = options.PhotoCount();
    const int count = std::min(n, ScoutMaxPaths);
    auto paths = std::make_shared<std::vector<QString>>();
    paths->reserve(std::size_t(count));
    for (int k = 0; k < count; ++k)
        paths->push_back(options.PhotoAt((from + k) % n));
    // A long list is looked over from two places at once: from the cursor,
    // and from half-way on with a worker of its own, so that in a long run of
    // damaged files the first good photo is found in about half the time.
    // Where photos are good, both stop within a few files.
    std::vector<qint64> starts{0};
    if (count > FarScoutFrom)
        starts.push_back(count / 2);
    std::vector<std::shared_ptr<PhotoScout>> &runs = m_runs[client];
    for (qint64 start : starts) {
        auto run = std::make_shared<PhotoScout>();
        run->paths = paths;
        run->at = start;
        run->end = count;
        runs.push_back(run);
        m_queue->pushTask([run, closing = m_closing, failed = m_failed, wall = m_wall] {
            return run->lookOverChunk(*closing, *failed, wall);
        });
    }
}

void PhotoScouts::stop(PhotoClient client)
{
    if (auto it = m_runs.find(client); it != m_runs.end()) {
        for (const std::shared_ptr<PhotoScout> &run : it->second)
            run->stop.store(true);
        m_runs.erase(it);
    }
}

void PhotoScouts::stopAll()
{
    while (!m_runs.empty())
        stop(m_runs.begin()->first);
}

bool PhotoScouts::done(PhotoClient client) const
{
    const auto it = m_runs.find(client);
    return it == m_runs.end() || it->second.front()->done.load();
}

int PhotoScouts::farRunning() const
{
    int far = 0;
    for (const auto &[client, runs] : m_runs)
        for (std::size_t i = 1; i < runs.size(); ++i)
            far += runs[i]->done.load() ? 0 : 1;
    return far;
}

void PhotoScouts::giveUpStuck(const std::function<bool(const std::shared_ptr<PhotoScout> &run)> &giveUp)
{
    for (auto &[client, runs] : m_runs) {
        for (const std::shared_ptr<PhotoScout> &run : runs) {
            if (giveUp(run)) {
                for (const std::shared_ptr<PhotoScout> &other : runs)
                    other->stop.store(true);
            }
        }
    }
    std::erase_if(m_runs, [](const auto &item) { return item.second.front()->stop.load(); });
}

} // namespace orb
