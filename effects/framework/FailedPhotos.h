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

#include <atomic>
#include <optional>
#include <vector>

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
    // `reason`: why, in a few words for the user (the loader's error).
    void NoteFailed(const QString &path, std::optional<FileStamp> stamp, const QString &reason = {});
    void NoteStuck(const QString &path);
    // It loaded (it changed since it failed): nothing to remember.
    void NoteLoaded(const QString &path);
    // It decoded on a worker: a failure is forgotten, a stuck mark stays (the
    // hold had given up on it; it is not waited for again while the list stands).
    void NoteDecoded(const QString &path);
    // A new list: everything is tried again.
    void Clear();
    int Count() const;

    // A photo remembered, with why it is skipped.
    struct Entry {
        QString path;
        QString reason;
    };
    // The first `limit` photos remembered, in the order they first failed;
    // *total (when given) is how many there are, at the same moment.
    std::vector<Entry> Entries(int limit, int *total = nullptr) const;
    // Grows with every change of what is remembered: a look costs one atomic
    // read when nothing changed.
    quint64 Changes() const { return m_changes.load(std::memory_order_acquire); }

private:
    struct Record {
        bool stuck = false;
        std::optional<FileStamp> stamp;
        QString reason;
        quint64 order = 0; // when it first failed
    };
    // m_records[path], made with the next order number when new.
    Record &RecordOf(const QString &path);
    void Changed() { m_changes.fetch_add(1, std::memory_order_release); }

    mutable QMutex m_mutex;
    QHash<QString, Record> m_records;
    quint64 m_nextOrder = 0;
    std::atomic<quint64> m_changes{0};
};

} // namespace orb
