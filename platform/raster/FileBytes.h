#pragma once
// Reading a whole file into memory, by its exact path bytes, in a way that the
// caller can watch and stop.
//
// Only a regular file is read (a FIFO or device is refused without waiting),
// up to a size cap. The read goes in chunks: between two chunks a cancel test
// may stop it, and every call that may block in the file system (open, stat,
// each read) is bracketed by a callback, so a watcher on another thread can
// tell a read that is stuck in a hung mount from one that is only slow. A call
// stuck in the kernel cannot be interrupted; its thread is left behind.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace orb {

// What tells a file's version apart: its size and last modification.
struct FileStamp {
    qint64 size = 0;
    qint64 modifiedNs = 0; // since the epoch
    friend bool operator==(const FileStamp &, const FileStamp &) = default;
    QDateTime modified() const; // to the millisecond, UTC
};

// The stamp of the file at path (by its exact bytes); none when it cannot be
// looked at.
std::optional<FileStamp> StampOf(const QString &path);

struct FileReadControl {
    qint64 maxBytes = 256LL * 1024 * 1024;
    std::function<bool()> cancelled;
    // Called with true right before a call that may block, false right after.
    std::function<void(bool)> blocking;
    // Memory to read into (taken, and handed on in the result): a thread that
    // reads photo after photo keeps one buffer instead of faulting in a new
    // one each time.
    QByteArray *reuse = nullptr;
};

struct FileBytes {
    QByteArray bytes;
    QString error;                  // empty when the whole file was read
    std::optional<FileStamp> stamp; // of the file read (or found), when known
    bool cancelled = false;
    bool ok() const { return error.isEmpty(); }
};

FileBytes ReadFileBytes(const QString &path, const FileReadControl &control = {});
// The first bytes of a file, at most `bytes` (fewer when the file is shorter),
// read the same way; control.maxBytes does not apply.
FileBytes ReadFileHead(const QString &path, qint64 bytes, const FileReadControl &control = {});

} // namespace orb
