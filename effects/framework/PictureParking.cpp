#include "effects/framework/PictureParking.h"

#include "platform/raster/MipChain.h"
#include "platform/scene/Control3D.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace orb {

namespace {

// Every picture bitmap of the tree under root.
template <class Fn>
void ForEachBitmap(TFmxObject *root, Fn &&fn)
{
    if (!root)
        return;
    ForEachInTree(root, [&fn](TFmxObject *o) {
        if (auto *image = dynamic_cast<TImage3D *>(o))
            fn(image->Bitmap);
    });
}

// Runs fn(i) for every i below n on every core: the calling thread and one
// more thread for each other core, each taking the next index in turn.
template <class Fn>
void OnEveryCore(std::size_t n, Fn &&fn)
{
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < n; i = next++)
            fn(i);
    };
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> helpers;
    for (std::size_t k = 1; k < std::min(cores, n); ++k)
        helpers.emplace_back(work);
    work();
    for (std::thread &t : helpers)
        t.join();
}

} // namespace

PictureParking::~PictureParking()
{
    for (auto &job : m_jobs)
        job->dropped.store(true);
    programClock().removeFrameClient(this);
}

void PictureParking::Park(TFmxObject *root)
{
    m_root = root;
    m_parked = true;
    m_sinceSweep = 0;
    sweep();
    programClock().addFrameClient(this);
}

void PictureParking::sweep()
{
    // One job a picture, however many bitmaps share it.
    std::vector<std::shared_ptr<Job>> fresh;
    std::unordered_set<qint64> seen;
    for (const auto &job : m_jobs)
        seen.insert(job->key);
    ForEachBitmap(m_root, [&](TBitmap &bitmap) {
        if (bitmap.IsPacked())
            return;
        const QImage &picture = bitmap.image();
        if (picture.isNull() || picture.sizeInBytes() < MinBytes)
            return;
        const qint64 key = picture.cacheKey();
        if (auto packed = bitmap.PackedForm()) {
            bitmap.Pack(std::move(packed), key);
            return;
        }
        if (m_unpackable.contains(key) || !seen.insert(key).second)
            return;
        auto job = std::make_shared<Job>();
        job->picture = picture;
        job->key = key;
        fresh.push_back(job);
    });
    for (auto &job : fresh) {
        m_jobs.push_back(job);
        const auto pack = [job] {
            if (job->dropped.load())
                return;
            job->packed = PackedPicture::Pack(job->picture);
            job->done.store(true, std::memory_order_release);
        };
        if (m_runInBackground)
            m_runInBackground(pack);
        else
            pack();
    }
    // Work run at once has packed them already.
    m_packedSinceReport = applyDone() || m_packedSinceReport;
}

std::optional<double> PictureParking::secondsUntilDue() const
{
    if (!m_parked || !m_jobs.empty() || m_packedSinceReport)
        return 0.0;
    return std::nullopt;
}

void PictureParking::Frame(double dt)
{
    if (!m_parked) {
        programClock().removeFrameClient(this);
        return;
    }
    m_packedSinceReport = applyDone() || m_packedSinceReport;
    if (!m_jobs.empty())
        return;
    // Once for all the packs of a sweep: giving memory back costs a little.
    if (m_packedSinceReport && onPacked)
        onPacked();
    m_packedSinceReport = false;
    // A hidden scene may go on making pictures (a flight that takes the next
    // photo): they are packed at the next sweep.
    m_sinceSweep += dt;
    if (m_sinceSweep >= SweepSeconds) {
        m_sinceSweep = 0;
        sweep();
    }
}

bool PictureParking::applyDone()
{
    std::unordered_map<qint64, std::shared_ptr<const PackedPicture>> done;
    for (auto it = m_jobs.begin(); it != m_jobs.end();) {
        Job &job = **it;
        if (!job.done.load(std::memory_order_acquire)) {
            ++it;
            continue;
        }
        if (job.packed)
            done.emplace(job.key, job.packed);
        else
            m_unpackable.insert(job.key); // not tried again
        it = m_jobs.erase(it);
    }
    if (done.empty())
        return false;
    ForEachBitmap(m_root, [&](TBitmap &bitmap) {
        if (bitmap.IsPacked())
            return;
        const QImage &picture = bitmap.image();
        if (picture.isNull())
            return;
        if (auto it = done.find(picture.cacheKey()); it != done.end())
            bitmap.Pack(it->second, it->first);
    });
    return true;
}

void PictureParking::Unpark(TFmxObject *root)
{
    m_parked = false;
    m_unpackable.clear();
    for (auto &job : m_jobs)
        job->dropped.store(true);
    m_jobs.clear();
    programClock().removeFrameClient(this);

    // The bitmaps of each packed picture, unpacked once for all of them.
    std::map<const PackedPicture *, std::vector<TBitmap *>> users;
    std::vector<std::shared_ptr<const PackedPicture>> packed;
    ForEachBitmap(root, [&](TBitmap &bitmap) {
        if (!bitmap.IsPacked())
            return;
        auto form = bitmap.PackedForm();
        auto &list = users[form.get()];
        if (list.empty())
            packed.push_back(form);
        list.push_back(&bitmap);
    });
    if (packed.empty())
        return;
    struct Unpacking {
        std::shared_ptr<const PackedPicture> packed;
        QImage picture;
        std::shared_ptr<MipLevels> levels;
    };
    std::vector<Unpacking> work;
    work.reserve(packed.size());
    for (auto &p : packed)
        work.push_back({p, {}, {}});
    OnEveryCore(work.size(), [&work](std::size_t i) {
        Unpacking &u = work[i];
        u.picture = u.packed->Unpack();
        // The bitmaps hand the texture cache the mipmap levels made here, not
        // in a frame.
        u.levels = MipLevels::Of(u.picture);
    });
    for (const Unpacking &u : work)
        for (TBitmap *bitmap : users[u.packed.get()])
            bitmap->Unpacked(u.picture, u.levels);
}

} // namespace orb
