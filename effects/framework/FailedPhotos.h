#pragma once
// The photos that failed to load, remembered while the photo list stands, so
// that one bad file costs once per list and not once per pass.
//
// A file that failed (damaged, not a picture, too costly to decode) is kept
// with the version that was tried (size and modification time): it is skipped
// for as long as it is unchanged, and tried again once it changed or appeared.
// A file whose read or decode got stuck (a hung network mount) is skipped by its
// path alone: looking at it again could hang again. Safe to use from any thread.
#include "platform/raster/FileBytes.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <optional>

namespace orb {

class FailedPhotos {
public:
    // Whether the photo at path is to be skipped. Looks at the file (one stat)
    // when it failed before; a stuck one is not looked at.
    bool Skip(const QString &path) const;
    // Whether path got stuck before, or failed or got stuck before (no
    // file-system call for either).
    bool Stuck(const QString &path) const;
    bool Failed(const QString &path) const;

    // `stamp`: the version that failed; none when the file could not be found.
    void NoteFailed(const QString &path, std::optional<FileStamp> stamp);
    void NoteStuck(const QString &path);
    // It loaded (it changed since it failed): nothing to remember.
    void NoteLoaded(const QString &path);
    // It decoded on a worker: a failure is forgotten, a stuck mark stays (the
    // hold had given up on it; it is not waited for again while the list stands).
    void NoteDecoded(const QString &path);
    // A new list: everything is tried again.
    void Clear();
    int Count() const;

private:
    struct Record {
        bool stuck = false;
        std::optional<FileStamp> stamp;
    };
    mutable QMutex m_mutex;
    QHash<QString, Record> m_records;
};

} // namespace orb
