#pragma once
// A hidden window's pictures, packed small while nobody looks at them.
//
// A closed window keeps its scene, and every scene fills up to its own limits
// over the launches (thirty cards, twenty pages at screen size): twelve such
// scenes in full pixels would take well over a gigabyte. So on hiding, each
// picture of the scene worth it (PackedPicture.h) is packed on a background
// worker, and the bitmaps that show it take the packed form frame by frame
// while the window stays hidden. A picture packed before and unchanged since
// is packed again at once. A hidden scene that goes on making pictures (a
// flight that takes the next photo) has them packed at the next sweep, every
// two seconds of program time. On showing, every packed picture is unpacked
// before the first frame, on every core.
//
// Ownership: the object, the scene and the bitmaps belong to the UI thread. A
// worker sees only its Job: the picture it packs (a shared, unchanging
// QImage) and, once `done` says so, the packed form it leaves there; the
// release and acquire of `done` order the two.
#include "platform/clock/ProgramClock.h"
#include "platform/raster/PackedPicture.h"

#include <QImage>

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

namespace orb {

class TFmxObject;

class PictureParking : public FrameClient {
public:
    // Pictures smaller than this stay as they are (a tile, a template).
    static constexpr qint64 MinBytes = 64 * 1024;
    // Program time between two looks over a hidden scene for new pictures.
    static constexpr double SweepSeconds = 2;

    // Packing runs where `runInBackground` puts it (a worker behind every
    // decode); without one, at once.
    using RunInBackground = std::function<void(std::function<void()>)>;
    explicit PictureParking(RunInBackground runInBackground = {}) : m_runInBackground(std::move(runInBackground)) {}
    ~PictureParking() override;
    PictureParking(const PictureParking &) = delete;
    PictureParking &operator=(const PictureParking &) = delete;

    // The window under `root` is hidden: its pictures are packed.
    void Park(TFmxObject *root);
    // The window is shown: packing stops, and every bitmap packed is unpacked.
    void Unpark(TFmxObject *root);
    // Packs still running.
    int pending() const { return int(m_jobs.size()); }

    // Called when the packs of a hiding are all in place, when any gave
    // pixels back.
    std::function<void()> onPacked;

private:
    struct Job {
        QImage picture;
        qint64 key = 0;
        std::shared_ptr<const PackedPicture> packed; // the worker's, once done
        std::atomic<bool> done{false};
        std::atomic<bool> dropped{false};
    };

    void Frame(double dt) override;
    // Due at every frame while packs run (each frame puts the finished ones
    // in place) and until their memory is given back; otherwise never: the sweep looks for pictures that hidden
    // handlers made, and it runs in the frames run for those handlers.
    std::optional<double> secondsUntilDue() const override;
    // Packs what is not packed yet under m_root.
    void sweep();
    // Puts the packs that are done in place; true when any was.
    bool applyDone();

    RunInBackground m_runInBackground;
    TFmxObject *m_root = nullptr;
    bool m_parked = false;
    double m_sinceSweep = 0;
    std::vector<std::shared_ptr<Job>> m_jobs;
    std::unordered_set<qint64> m_unpackable; // the encoder failed on them
    bool m_packedSinceReport = false;
};

} // namespace orb
