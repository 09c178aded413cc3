/*
 * Reserves a randomly named file beside the target, and later renames it into place, keeps it
 * under a partial name or unlinks it. open() comes first and settles m_resolved, m_hadOlder and
 * m_work; the video is then written to the work path, and commit() or keepCutShort() ends the
 * matter. A non-empty m_work means that there is still a file to place or remove, which is what
 * discard() and the destructor go by.
 */
#include "tools/export/OutputFile.h"

#include "platform/raster/NativePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orb {

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// A name no file has yet: six letters and digits.
QString randomTag()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString tag;
    for (int i = 0; i < 6; ++i)
        tag += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))]);
    return tag;
}

// Moves from to to without replacing a file there: false with errno EEXIST
// when one is.
bool renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Only these two errors say that the flag is not supported; others, EEXIST among them, are the
    // real outcome.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without it: a look first, then a plain rename.
    struct stat st {};
    // lstat does not follow links, so a link to nothing counts as taken too.
    if (lstat(to.constData(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.constData(), to.constData()) == 0;
}

} // namespace

OutputFile::~OutputFile()
{
    discard();
}

QString OutputFile::open(const QString &target, bool overwrite)
{
    m_target = target;
    m_overwrite = overwrite;
    m_resolved = target;
    const QByteArray path = native(target);
    struct stat st {};
    // stat follows links, so a link to a regular file is accepted and a link to a device is
    // refused like the device itself.
    if (stat(path.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return QStringLiteral("%1 is a folder; --out names the video file").arg(DisplayPath(target));
        if (!S_ISREG(st.st_mode))
            return QStringLiteral("%1 is not a regular file (a device, a fifo or a socket); --out names the video file")
                .arg(DisplayPath(target));
        if (!overwrite)
            return QStringLiteral("%1 exists; add --overwrite to replace it").arg(DisplayPath(target));
        m_hadOlder = true;
        // Through a link, the file it leads to is replaced, not the link.
        m_resolved = QFileInfo(target).canonicalFilePath();
    } else if (errno == ENOENT && lstat(path.constData(), &st) == 0) {
        return QStringLiteral("%1 is a link to nothing; --out names the video file").arg(DisplayPath(target));
    }

    const QFileInfo where(m_resolved);
    // The same folder means the same file system, where a rename can take the place in one step.
    // For /v/clip.mp4 the work file is /v/.clip.mp4. followed by the six random characters.
    const QString stem = where.absolutePath() + QStringLiteral("/.") + where.fileName() + QLatin1Char('.');
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString work = stem + randomTag();
        // O_EXCL makes this fail with EEXIST on a name in use, so a file that opens here was made
        // by this call and may be removed later. It is closed at once: the name is reserved, and
        // the writer opens it by path.
        const int fd = ::open(native(work).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            m_work = work;
            return {};
        }
        if (const int e = errno; e != EEXIST)
            return QStringLiteral("cannot write %1: %2").arg(DisplayPath(target), systemError(e));
    }
    return QStringLiteral("cannot write %1: no free name for a file beside it").arg(DisplayPath(target));
}

int OutputFile::placeAt(const QString &path, bool replace)
{
    const QByteArray from = native(m_work), to = native(path);
    // What is on the disk before it takes another name.
    if (const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        fsync(fd);
        ::close(fd);
    }
    if (replace) {
        // Only a regular file is replaced (it may have changed since the start).
        struct stat st {};
        if (lstat(to.constData(), &st) == 0 && !S_ISREG(st.st_mode))
            return EEXIST;
        if (std::rename(from.constData(), to.constData()) != 0)
            return errno;
    } else if (!renameNoReplace(from, to)) {
        return errno;
    }
    // With the name forgotten, a later discard() leaves the placed video alone.
    m_work.clear();
    return 0;
}

QString OutputFile::commit()
{
    if (m_work.isEmpty())
        return QStringLiteral("no video file to place");
    // Without overwrite, a file that appeared at the target since open() gives EEXIST here and
    // stays; the new video is then discarded.
    if (const int e = placeAt(m_resolved, m_overwrite); e != 0) {
        discard();
        return QStringLiteral("cannot write %1: %2").arg(DisplayPath(m_target), systemError(e));
    }
    return {};
}

QString OutputFile::keepCutShort(QString *keptAt)
{
    if (m_work.isEmpty())
        return QStringLiteral("no video file to keep");
    // Never replaces, even with m_overwrite set: if the target was taken meanwhile, the cut-short
    // video goes beside it.
    if (!m_hadOlder && placeAt(m_resolved, false) == 0) {
        *keptAt = m_target;
        return {};
    }
    // Beside the older file: NAME.partial.EXT, then NAME.partial-2.EXT...
    const QFileInfo where(m_resolved);
    // completeBaseName() drops only the last suffix: my.clip.mp4 becomes my.clip.partial.mp4, then
    // my.clip.partial-2.mp4.
    const QString base =
        where.absolutePath() + QLatin1Char('/') + where.completeBaseName() + QStringLiteral(".partial");
    const QString suffix = where.suffix().isEmpty() ? QString() : QLatin1Char('.') + where.suffix();
    int error = 0;
    for (int n = 1; n <= 100; ++n) {
        const QString path = base + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + suffix;
        error = placeAt(path, false);
        if (error == 0) {
            *keptAt = path;
            return {};
        }
        // Only a taken name is worth another number. On failure m_work stays set, so the file is
        // still there until discard() or the destructor removes it.
        if (error != EEXIST)
            break;
    }
    return QStringLiteral("cannot keep the video beside %1: %2").arg(DisplayPath(m_target), systemError(error));
}

void OutputFile::discard()
{
    if (m_work.isEmpty())
        return;
    ::unlink(native(m_work).constData());
    m_work.clear();
}

} // namespace orb
