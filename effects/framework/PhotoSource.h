#pragma once
// Where effect windows get their decoded, fitted photos from. The plain source
// decodes on the calling thread; a prefetching source may decode ahead.
#include "effects/framework/FailedPhotos.h"
#include "effects/framework/PhotoLoader.h"
#include "effects/framework/PhotoPresentation.h"

#include <cstdint>
#include <functional>

namespace orb {

class ShowOptions;

// Who asks a source for photos ahead: a running window, known by its address.
// Only compared, never followed, so a client that has gone away is harmless.
// A plain value, copied freely on any thread.
class PhotoClient {
public:
    PhotoClient() = default;
    explicit PhotoClient(const void *who) : m_id(reinterpret_cast<std::uintptr_t>(who)) {}
    friend auto operator<=>(const PhotoClient &, const PhotoClient &) = default;

private:
    std::uintptr_t m_id = 0;
};

class PhotoSource {
public:
    virtual ~PhotoSource() = default;
    // The photo at `path` as `presentation` says: fitted, and made into its
    // card when it has one (PresentPhoto). A source may hand back the bare
    // fitted photo instead (`shows` says which); the caller then composes the
    // card itself.
    virtual PhotoLoadResult Load(const QString &path, const PhotoPresentation &presentation) = 0;
    // `client` (a running window) will soon load the `count` photos from list
    // position `from` on, shown this way. It replaces what the client asked
    // for before. Sources that decode ahead use it; others ignore it.
    virtual void WillNeed(PhotoClient client, const ShowOptions &options, int from,
                          const PhotoPresentation &presentation, int count)
    {
        (void)client, (void)options, (void)from, (void)presentation, (void)count;
    }
    // The client no longer runs: what it asked for is not wanted any more.
    virtual void Forget(PhotoClient client) { (void)client; }
    // The photo list was loaded anew: photos that failed are tried again.
    virtual void ListChanged() {}
    // How long one decode takes on this machine now (wall ms), 0 while not
    // known: windows reach further ahead when decodes are slow.
    virtual double decodeMsEstimate() const { return 0; }
    // Whether Load(path) would fail at once, without touching the file: a
    // window skips such photos in bulk. A changed file is found again by the
    // source itself (the look-ahead looks at it anew).
    virtual bool KnownBad(const QString &path) const
    {
        (void)path;
        return false;
    }
    // Runs `task` (which touches only what it holds) where it takes nothing
    // from the photos: on a worker behind every decode, or, in a source
    // without workers, at once.
    virtual void RunInBackground(std::function<void()> task) { task(); }
};

// Decodes on the calling thread: the UI thread blocks, and program time with it.
// The time spent decoding is counted as a hold of the program clock; the card
// is then composed here too, as the window would. A photo that failed is not
// read again while the list stands and the file is unchanged.
class SyncPhotoSource : public PhotoSource {
public:
    PhotoLoadResult Load(const QString &path, const PhotoPresentation &presentation) override;
    void ListChanged() override { m_failed.Clear(); }
    const FailedPhotos &failed() const { return m_failed; }

private:
    FailedPhotos m_failed;
};

// The program-wide source used when a window has none of its own.
PhotoSource &DefaultPhotoSource();

} // namespace orb
