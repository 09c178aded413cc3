#pragma once
// Files, folders and FIFOs named by raw bytes, as a file system holding 8-bit
// (Latin-1) names has them. Made through the system calls, since Qt's own file
// classes would turn such names into UTF-8 first. Unix only.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orb::test {

// The bytes of a path that is valid UTF-8 (a temporary folder's path).
inline QByteArray utf8Bytes(const QString &path)
{
    return QFile::encodeName(path);
}

inline bool makeRawDir(const QByteArray &path)
{
    return ::mkdir(path.constData(), 0700) == 0;
}

inline bool writeRawFile(const QByteArray &path, const QByteArray &content = {})
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), std::size_t(content.size())) == content.size();
    return ::close(fd) == 0 && written;
}

inline bool renameRaw(const QByteArray &from, const QByteArray &to)
{
    return ::rename(from.constData(), to.constData()) == 0;
}

inline bool makeFifo(const QByteArray &path)
{
    return ::mkfifo(path.constData(), 0600) == 0;
}

// Removes everything below path, by bytes, without following links.
inline void removeRawContents(const QByteArray &path)
{
    auto removeBelowTop = [](const char *entry, const struct stat *, int, FTW *walk) {
        return walk->level > 0 ? std::remove(entry) : 0;
    };
    ::nftw(path.constData(), removeBelowTop, 16, FTW_DEPTH | FTW_PHYS);
}

// A temporary folder that can remove entries with such names (QDir cannot
// name them, so QTemporaryDir alone leaves them behind).
class RawTempDir : public QTemporaryDir {
public:
    ~RawTempDir()
    {
        if (isValid())
            removeRawContents(utf8Bytes(path()));
    }
};

} // namespace orb::test
