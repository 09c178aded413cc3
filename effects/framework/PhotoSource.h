#pragma once
// Where effect windows get their decoded, fitted photos from. The plain source
// decodes on the calling thread; a prefetching source may decode ahead.
#include "effects/framework/PhotoLoader.h"

namespace orb {

class PhotoSource {
public:
    virtual ~PhotoSource() = default;
    virtual PhotoLoadResult Load(const QString &path, PhotoFit fit) = 0;
};

class SyncPhotoSource : public PhotoSource {
public:
    PhotoLoadResult Load(const QString &path, PhotoFit fit) override { return LoadPhoto(path, fit); }
};

// The program-wide source used when a window has none of its own.
PhotoSource &DefaultPhotoSource();

} // namespace orb
