/*
 * Reads a whole file, or its first bytes, into memory together with a stamp of its size and
 * modification time. Both readers open through openWithStamp, which takes the stamp before any
 * byte is read, so a change during the read leaves the older stamp in the result. Opening,
 * stamping and reading run inside blocking, which tells the caller when a wait may start and when
 * it is over.
 */
#include "platform/raster/FileBytes.h"

#include "platform/raster/NativePath.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include <algorithm>

namespace orb {

namespace {

constexpr qint64 Chunk = 1 << 20;

#ifdef Q_OS_UNIX
FileStamp stampOf(const struct stat &st)
{
    return {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}
#endif

std::optional<FileStamp> stampOfOpen(QFile &file)
{
#ifdef Q_OS_UNIX
    struct stat st {};
    // Asking the open handle, not the path, keeps the stamp on the file being read even if the
    // path is replaced meanwhile.
    if (::fstat(file.handle(), &st) != 0)
        return std::nullopt;
    return stampOf(st);
#else
    const QDateTime t = file.fileTime(QFileDevice::FileModificationTime);
    if (!t.isValid())
        return std::nullopt;
    return FileStamp{file.size(), t.toMSecsSinceEpoch() * 1000000};
#endif
}

// Brackets one call that may block in the file system.
template <typename F>
auto blocking(const FileReadControl &control, F &&call)
{
    if (control.blocking)
        control.blocking(true);
    auto result = call();
    if (control.blocking)
        control.blocking(false);
    return result;
}

} // namespace

QDateTime FileStamp::modified() const
{
    return QDateTime::fromMSecsSinceEpoch(modifiedNs / 1000000, Qt::UTC);
}

std::optional<FileStamp> StampOf(const QString &path)
{
#ifdef Q_OS_UNIX
    const QByteArray bytes = NativePathBytes(path);
    struct stat st {};
    // An embedded NUL would end the C string early and make stat look at another path.
    if (bytes.isEmpty() || bytes.contains('\0') || ::stat(bytes.constData(), &st) != 0)
        return std::nullopt;
    return stampOf(st);
#else
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    return FileStamp{info.size(), info.lastModified().toMSecsSinceEpoch() * 1000000};
#endif
}

// Opens path for reading and notes its stamp in r; on failure r holds the
// error (and the stamp of whatever is there, if anything).
static bool openWithStamp(QFile &file, const QString &path, const FileReadControl &control, FileBytes &r)
{
    QString openError;
    if (!blocking(control, [&] { return OpenForReading(file, path, &openError); })) {
        r.error = openError;
        r.stamp = blocking(control, [&] { return StampOf(path); });
        return false;
    }
    r.stamp = blocking(control, [&] { return stampOfOpen(file); });
    return true;
}

FileBytes ReadFileBytes(const QString &path, const FileReadControl &control)
{
    FileBytes r;
    auto stopped = [&] { return control.cancelled && control.cancelled(); };
    QFile file;
    if (!openWithStamp(file, path, control, r))
        return r;
    const qint64 size = r.stamp ? r.stamp->size : file.size();
    if (size > control.maxBytes) {
        r.error = QStringLiteral("the file is too large (%1 MB)").arg(size >> 20);
        return r;
    }
    // Taking over the caller's buffer lets its allocation be used again; a file refused above
    // leaves that buffer alone.
    if (control.reuse)
        r.bytes = std::move(*control.reuse);
    r.bytes.resize(std::max<qint64>(size, 0));
    qint64 filled = 0;
    for (;;) {
        if (stopped()) {
            r.cancelled = true;
            r.error = QStringLiteral("the read was cancelled");
            r.bytes.clear();
            return r;
        }
        // The stamped size is only a first guess: a file reported as 0 bytes still gets a buffer
        // of up to 1 MiB and is read until read returns 0.
        if (filled == r.bytes.size()) {
            // The file may have grown since it was looked at; read on to its end.
            if (r.bytes.size() >= control.maxBytes) {
                char probe;
                // With the buffer full at the limit, one more byte tells a longer file from one of
                // exactly maxBytes, which is accepted.
                if (blocking(control, [&] { return file.read(&probe, 1); }) > 0) {
                    r.error = QStringLiteral("the file is too large");
                    r.bytes.clear();
                    return r;
                }
                break;
            }
            r.bytes.resize(std::min(control.maxBytes, r.bytes.size() + Chunk));
        }
        // Reading at most 1 MiB at a time lets cancellation be checked between pieces.
        const qint64 want = std::min(Chunk, r.bytes.size() - filled);
        const qint64 got = blocking(control, [&] { return file.read(r.bytes.data() + filled, want); });
        if (got < 0) {
            r.error = QStringLiteral("Cannot read %1: %2").arg(DisplayPath(path), file.errorString());
            r.bytes.clear();
            return r;
        }
        if (got == 0)
            break;
        filled += got;
    }
    // A 300-byte file has its buffer grown to look for more, then cut back to 300 here.
    r.bytes.truncate(filled);
    return r;
}

FileBytes ReadFileHead(const QString &path, qint64 bytes, const FileReadControl &control)
{
    FileBytes r;
    QFile file;
    if (!openWithStamp(file, path, control, r))
        return r;
    r.bytes.resize(std::max<qint64>(bytes, 0));
    // A single read: a file shorter than asked gives fewer bytes, not an error.
    const qint64 got = blocking(control, [&] { return file.read(r.bytes.data(), r.bytes.size()); });
    if (got < 0) {
        r.error = QStringLiteral("Cannot read %1: %2").arg(DisplayPath(path), file.errorString());
        r.bytes.clear();
        return r;
    }
    r.bytes.truncate(got);
    return r;
}

} // namespace orb
