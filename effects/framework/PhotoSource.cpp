/*
 * Checks the failure record, decodes if allowed, records the outcome, then hands even a failed
 * result to PresentPhoto.
 */
#include "effects/framework/PhotoSource.h"

#include "effects/framework/PhotoCard.h"
#include "platform/clock/ProgramClock.h"

#include <QElapsedTimer>

namespace orb {

PhotoLoadResult SyncPhotoSource::Load(const QString &path, const PhotoPresentation &presentation)
{
    QElapsedTimer wall;
    wall.start();
    PhotoLoadResult r;
    if (m_failed.Skip(path)) {
        r.error = QStringLiteral("failed before");
    } else {
        r = LoadPhoto(path, presentation.fit);
        if (r.ok())
            m_failed.NoteLoaded(path);
        else
            m_failed.NoteFailed(path, r.stamp, r.error);
    }
    // Read before PresentPhoto runs, so composing the card adds nothing to the hold; 5,000,000 ns
    // gives 5 ms.
    programClock().noteHoldMs(double(wall.nsecsElapsed()) / 1e6);
    return PresentPhoto(std::move(r), path, presentation);
}

} // namespace orb
