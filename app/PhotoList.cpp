#include "app/PhotoList.h"

#include "effects/framework/PhotoShuffle.h"
#include "platform/raster/NativePath.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <set>
#include <thread>
#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define ORB_HAVE_POSIX_LISTING 1
#else
#define ORB_HAVE_POSIX_LISTING 0
#endif

namespace orb {

namespace {

// Character code of a name's char, for names held as QString or as raw bytes.
constexpr char16_t code(QChar c)
{
    return c.unicode();
}
constexpr char16_t code(char c)
{
    return char16_t(static_cast<unsigned char>(c));
}
// Lower case for A-Z only.
constexpr char16_t lower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

// The name's extension, from its last ".", is ".jpg" in any case of A-Z.
template <class Chars>
bool endsWithJpg(const Chars &name, qsizetype n)
{
    return n >= 4 && code(name[n - 4]) == u'.' && lower(code(name[n - 3])) == u'j' &&
           lower(code(name[n - 2])) == u'p' && lower(code(name[n - 1])) == u'g';
}

// The name ends in "." and then ext (lower case) in any case of A-Z.
template <class Chars, std::size_t N>
bool endsWithExtension(const Chars &name, qsizetype n, const char16_t (&ext)[N])
{
    constexpr auto length = qsizetype(N - 1);
    if (n < length + 1 || code(name[n - length - 1]) != u'.')
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        if (lower(code(name[n - length + i])) != ext[i])
            return false;
    }
    return true;
}

// The name's extension is one of the photo types the loader reads, besides
// ".jpg": ".jpeg", ".jpe", ".png", ".webp", ".heic", ".heif", ".avif", in any
// case of A-Z. Looks at the last few characters only, as endsWithJpg does.
template <class Chars>
bool endsWithOtherPhotoType(const Chars &name, qsizetype n)
{
    if (n < 4)
        return false;
    if (code(name[n - 4]) == u'.')
        return endsWithExtension(name, n, u"jpe") || endsWithExtension(name, n, u"png");
    return endsWithExtension(name, n, u"jpeg") || endsWithExtension(name, n, u"webp") ||
           endsWithExtension(name, n, u"heic") || endsWithExtension(name, n, u"heif") ||
           endsWithExtension(name, n, u"avif");
}

template <class Chars>
bool isPhotoName(const Chars &name, qsizetype n, bool allTypes)
{
    return endsWithJpg(name, n) || (allTypes && endsWithOtherPhotoType(name, n));
}

QString quoted(const QString &path)
{
    return QStringLiteral("\"%1\"").arg(DisplayPath(path));
}

// folder, then the path delimiter unless it already ends with one.
QString withDelimiter(const QString &folder)
{
    const QChar native = QDir::separator();
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(native))
        return folder;
    return folder + native;
}

#if ORB_HAVE_POSIX_LISTING
// prefix, then an entry's name as its bytes decode (PathFromNative); made in one
// allocation when the name is ASCII, as most are (a scan makes a million).
QString joinedPath(const QString &prefix, const char *name, qsizetype length)
{
    for (qsizetype i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(name[i]) >= 0x80)
            return prefix + PathFromNative(QByteArray(name, length));
    }
    QString path(prefix.size() + length, Qt::Uninitialized);
    QChar *out = std::copy(prefix.cbegin(), prefix.cend(), path.data());
    for (qsizetype i = 0; i < length; ++i)
        out[i] = QLatin1Char(name[i]);
    return path;
}
#endif

bool isSeparator(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

} // namespace

bool IsPhotoFileName(const QString &name, bool allTypes)
{
    return isPhotoName(name, name.size(), allTypes);
}

QString ExtractFileDrive(const QString &path)
{
    const qsizetype n = path.size();
    if (n >= 2 && path[1] == QLatin1Char(':') && path[0].unicode() < 128 && path[0].isLetter())
        return path.left(2);
    if (n >= 3 && isSeparator(path[0]) && isSeparator(path[1]) && !isSeparator(path[2])) {
        // \\server\share: up to the separator that ends the share name.
        qsizetype i = 2;
        int separators = 0;
        for (; i < n; ++i) {
            if (isSeparator(path[i]) && ++separators == 2)
                break;
        }
        QString drive = path.left(i);
        while (!drive.isEmpty() && isSeparator(drive.back()))
            drive.chop(1); // "\\server\" has no share yet
        return drive;
    }
    return {};
}

QString NearestExistingFolder(const QString &path)
{
    if (path.isEmpty())
        return {};
    QString candidate = QDir::cleanPath(QDir::fromNativeSeparators(path));
    for (bool itself = true;; itself = false) {
        const QFileInfo info(candidate);
        if (!itself && (info.isRoot() || candidate == QLatin1String(".")))
            return {};
        if (info.isDir())
            return info.absoluteFilePath();
        const QString parent = info.path(); // "." above a bare name
        if (parent == candidate)
            return {};
        candidate = parent;
    }
}

namespace {

#if ORB_HAVE_POSIX_LISTING
// The error for a folder that open() refused; none, with skip set, for one
// that exists but cannot be read (it lists as empty).
ScanStatus OpenFailure(const QString &folder, int error, bool &skip)
{
    switch (error) {
    case EACCES:
    case EPERM: skip = true; return {};
    case ENOENT: return {QStringLiteral("Folder not found: %1").arg(quoted(folder))};
    case ENOTDIR: return {QStringLiteral("Not a folder: %1").arg(quoted(folder))};
    case ENAMETOOLONG: return {QStringLiteral("The folder path is too long: %1").arg(quoted(folder))};
    default:
        return {QStringLiteral("Cannot list the folder %1: %2")
                    .arg(quoted(folder), QString::fromLocal8Bit(std::strerror(error)))};
    }
}
#endif

// The error for a path that no listing could take.
ScanStatus MalformedPath(const QString &folder)
{
    if (folder.isEmpty())
        return {QStringLiteral("Cannot scan a folder: the folder path is empty.")};
    if (folder.contains(QChar(0)))
        return {QStringLiteral("The folder path is not valid: %1").arg(quoted(folder))};
    return {};
}

ScanStatus PortableFolderFailure(const QFileInfo &info, const QString &folder)
{
    if (!info.exists())
        return {QStringLiteral("Folder not found: %1").arg(quoted(folder))};
    if (!info.isDir())
        return {QStringLiteral("Not a folder: %1").arg(quoted(folder))};
    return {};
}

// One walk: the folders seen so far, where the photos go, and when to stop.
class Walk {
public:
    Walk(const FolderPhotosSink &sink, ScanOptions options, const std::atomic<bool> *stop)
        : m_sink(sink), m_options(options), m_stop(stop)
    {
    }

    int UnreadableFolders() const { return m_unreadable; }

    ScanStatus Folder(const QString &folder)
    {
        if (ScanStatus bad = MalformedPath(folder); !bad.ok())
            return bad;

        QStringList subfolders;
        QStringList photos;
        bool skip = false;
        ScanStatus status = m_options.portable ? ListPortable(folder, subfolders, photos, skip)
                                               : ListNative(folder, subfolders, photos, skip);
        if (!status.ok() || skip || Stopped())
            return status;

        for (const QString &sub : std::as_const(subfolders)) {
            status = Folder(sub);
            if (!status.ok() || Stopped())
                return status;
        }
        m_sink(std::move(photos));
        return {};
    }

private:
    bool Stopped() const { return m_stop && m_stop->load(std::memory_order_relaxed); }

    // Lists folder's subfolders and photos in listing order. skip: the folder
    // was seen before in this walk, or cannot be read.
    ScanStatus ListNative(const QString &folder, QStringList &subfolders, QStringList &photos, bool &skip)
    {
#if ORB_HAVE_POSIX_LISTING
        // Names are kept byte for byte (see NativePath.h): one that is not UTF-8
        // still names its file or folder.
        const QByteArray path = NativePathBytes(folder);
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            ScanStatus failure = OpenFailure(folder, errno, skip);
            m_unreadable += skip ? 1 : 0;
            return failure;
        }
        struct stat self {};
        if (::fstat(fd, &self) != 0 || !m_seenIds.insert({self.st_dev, self.st_ino}).second) {
            ::close(fd);
            skip = true;
            return {};
        }
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            skip = true;
            ++m_unreadable;
            return {};
        }
        const QString prefix = withDelimiter(folder);
        while (const dirent *entry = ::readdir(dir)) {
            if (Stopped())
                break;
            const char *name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            unsigned char type = entry->d_type;
            if (type == DT_LNK || type == DT_UNKNOWN) {
                // Follow links; a broken link or a link loop is neither kind.
                struct stat st {};
                if (::fstatat(::dirfd(dir), name, &st, 0) != 0)
                    continue;
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
            }
            if (type == DT_DIR) {
                subfolders.append(joinedPath(prefix, name, qsizetype(std::strlen(name))));
            } else if (type == DT_REG) {
                const auto length = qsizetype(std::strlen(name));
                if (isPhotoName(name, length, m_options.allTypes))
                    photos.append(joinedPath(prefix, name, length));
            }
        }
        ::closedir(dir);
        return {};
#else
        return ListPortable(folder, subfolders, photos, skip);
#endif
    }

    ScanStatus ListPortable(const QString &folder, QStringList &subfolders, QStringList &photos, bool &skip)
    {
        const QFileInfo info(folder);
        if (ScanStatus failure = PortableFolderFailure(info, folder); !failure.ok())
            return failure;
        const QString canonical = info.canonicalFilePath();
        if (m_seenPaths.contains(canonical)) {
            skip = true;
            return {};
        }
        m_seenPaths.insert(canonical);
        if (!info.isReadable() || !info.isExecutable()) {
            ++m_unreadable;
            skip = true;
            return {};
        }

        const QString prefix = withDelimiter(folder);
        // No sorting: entries come in the file system's order. System takes in
        // broken links, which are neither folders nor files and drop out below.
        QDirIterator it(folder, QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        while (it.hasNext() && !Stopped()) {
            it.next();
            const QFileInfo entry = it.fileInfo();
            const QString name = entry.fileName();
            if (entry.isDir())
                subfolders.append(prefix + name);
            else if (entry.isFile() && IsPhotoFileName(name, m_options.allTypes))
                photos.append(prefix + name);
        }
        return {};
    }

#if ORB_HAVE_POSIX_LISTING
    std::set<std::pair<dev_t, ino_t>> m_seenIds;
#endif
    const FolderPhotosSink &m_sink;
    ScanOptions m_options;
    const std::atomic<bool> *m_stop;
    QSet<QString> m_seenPaths;
    int m_unreadable = 0;
};

} // namespace

ScanStatus WalkPhotoFolders(const QString &folder, ScanOptions options, const FolderPhotosSink &sink,
                            const std::atomic<bool> *stop)
{
    options.portable = options.portable || !ORB_HAVE_POSIX_LISTING;
    Walk walk(sink, options, stop);
    ScanStatus status = walk.Folder(folder);
    status.unreadableFolders = walk.UnreadableFolders();
    return status;
}

ScanStatus CheckScanFolder(const QString &folder, bool portable)
{
    if (ScanStatus bad = MalformedPath(folder); !bad.ok())
        return bad;
#if ORB_HAVE_POSIX_LISTING
    if (!portable) {
        const int fd = ::open(NativePathBytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return {};
        }
        bool unreadable = false;
        return OpenFailure(folder, errno, unreadable);
    }
#endif
    return PortableFolderFailure(QFileInfo(folder), folder);
}

PhotoList::PhotoList() : m_model(std::make_unique<PhotoListModel>()), m_scratch(std::make_unique<PhotoListModel>())
{
    m_options.portable = !ORB_HAVE_POSIX_LISTING;
}

PhotoList::~PhotoList() = default;

QString PhotoList::At(int i) const
{
    return (i >= 0 && i < Count()) ? Items().at(i) : QString();
}

void PhotoList::Clear()
{
    // Freeing a million paths takes tens of milliseconds: a long list goes on
    // a thread of its own, so Load answers at once.
    QStringList old = m_model->TakeItems();
    if (old.size() >= 10000)
        std::thread([gone = std::move(old)] {}).detach();
}

ScanStatus PhotoList::ScanFolder(const QString &folder)
{
    // One list update per folder.
    return WalkPhotoFolders(folder, m_options, [this](QStringList &&photos) { m_model->Append(std::move(photos)); });
}

ScanStatus PhotoList::Load(const QString &folder)
{
    Clear();
    return ScanFolder(folder);
}

void PhotoList::RandomImages(const std::function<int(int)> &random)
{
    const int n = Count();
    if (n == 0)
        return;
    const std::vector<int> order = RandomImagesOrder(n, random);
    const QStringList &items = Items();
    QStringList shuffled;
    shuffled.reserve(n);
    for (int index : order)
        shuffled.append(items.at(index));
    m_scratch->SetItems(shuffled);
    m_model->SetItems(m_scratch->Items());
}

} // namespace orb
