#include "effects/framework/PhotoSource.h"

#include "platform/clock/ProgramClock.h"

#include <QElapsedTimer>

namespace orb {

PhotoLoadResult SyncPhotoSource::Load(const QString &path, PhotoFit fit)
{
    QElapsedTimer wall;
    wall.start();
    PhotoLoadResult r;
    if (m_failed.Skip(path)) {
        r.error = QStringLiteral("failed before");
    } else {
        r = LoadPhoto(path, fit);
        if (r.ok())
            m_failed.NoteLoaded(path);
        else
            m_failed.NoteFailed(path, r.stamp);
    }
    programClock().noteHoldMs(double(wall.nsecsElapsed()) / 1e6);
    return r;
}

} // namespace orb
