#pragma once
// Where effect windows get their decoded, fitted photos from. The plain source
// decodes on the calling thread; a prefetching source may decode ahead.
#include "effects/framework/PhotoLoader.h"

namespace orb {

class ShowOptions;

class PhotoSource {
public:
    virtual ~PhotoSource() = default;
    virtual PhotoLoadResult Load(const QString &path, PhotoFit fit) = 0;
    // A window will soon load the photos from list position `from` on, with
    // this fit. Sources that decode ahead use it; others ignore it.
    virtual void WillNeed(const ShowOptions &options, int from, PhotoFit fit)
    {
        (void)options, (void)from, (void)fit;
    }
};

// Decodes on the calling thread: the UI thread blocks, and program time with it.
// The time spent is counted as a hold of the program clock.
class SyncPhotoSource : public PhotoSource {
public:
    PhotoLoadResult Load(const QString &path, PhotoFit fit) override;
};

// The program-wide source used when a window has none of its own.
PhotoSource &DefaultPhotoSource();

} // namespace orb
