/*
 * Converts path bytes to a QString and back without loss, and opens or tests files by those bytes.
 * A small UTF-8 decoder drives the reading direction: what it accepts becomes characters, what it
 * rejects is escaped one byte at a time, and the writing direction undoes both. On Unix, opening
 * and the folder test pass the written bytes to system calls, so a name that is not UTF-8 still
 * reaches its file; elsewhere Qt takes the QString directly.
 */
#include "platform/raster/NativePath.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QFileInfo>
#endif

namespace orb {

namespace {

constexpr char16_t EscapeBase = 0xDC00; // a kept byte b is U+DC00 + b (b >= 0x80)

// Bytes below 0x80 are valid UTF-8 by themselves, so escapes start at U+DC80; U+DC00..U+DC7F does
// not count as one.
bool isEscape(char16_t u)
{
    return u >= EscapeBase + 0x80 && u <= EscapeBase + 0xFF;
}

// Length of the valid UTF-8 sequence at the start of s (n bytes left), with its
// code point in cp; 0 when s does not start with one. Valid means shortest
// form, no surrogates and nothing above U+10FFFF.
int decodeUtf8(const uchar *s, qsizetype n, char32_t &cp)
{
    // Reads s[0] before looking at n, so n must be at least 1. On a return of 0, cp may hold a
    // partial value and must be ignored.
    const uchar lead = s[0];
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    int length = 0;
    uchar low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        // Narrowing the second byte rejects bad forms before cp is complete. Refusing ED A0..BF
        // also keeps the escapes unambiguous: ED B3 A9 would decode to U+DCE9, the escape of byte
        // E9, and come back as one byte instead of three.
        if (lead == 0xE0)
            low = 0xA0; // shorter forms
        else if (lead == 0xED)
            high = 0x9F; // U+D800..U+DFFF
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90; // shorter forms
        else if (lead == 0xF4)
            high = 0x8F; // above U+10FFFF
    } else {
        return 0;
    }
    if (n < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        const uchar b = s[i];
        if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF))
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    return length;
}

void appendUtf8(QByteArray &out, char32_t cp)
{
    if (cp < 0x80) {
        out.append(char(cp));
    } else if (cp < 0x800) {
        out.append(char(0xC0 | (cp >> 6)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.append(char(0xE0 | (cp >> 12)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else {
        out.append(char(0xF0 | (cp >> 18)));
        out.append(char(0x80 | ((cp >> 12) & 0x3F)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    }
}

QString quoted(const QString &path)
{
    return QStringLiteral("\"%1\"").arg(DisplayPath(path));
}

} // namespace

QString PathFromNative(const QByteArray &bytes)
{
    const auto *s = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    QString out;
    out.reserve(n);
    for (qsizetype i = 0; i < n;) {
        char32_t cp = 0;
        const int length = decodeUtf8(s + i, n - i, cp);
        if (length == 0) {
            // Only this byte is escaped; decoding tries again at the next one, so a character
            // after a broken sequence survives. E9 41 becomes U+DCE9 and then A.
            out.append(QChar(char16_t(EscapeBase + s[i])));
            ++i;
            continue;
        }
        if (QChar::requiresSurrogates(cp)) {
            out.append(QChar(QChar::highSurrogate(cp)));
            out.append(QChar(QChar::lowSurrogate(cp)));
        } else {
            out.append(QChar(char16_t(cp)));
        }
        i += length;
    }
    return out;
}

QByteArray NativePathBytes(const QString &path)
{
    const qsizetype n = path.size();
    QByteArray out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = path.at(i).unicode();
        // The low half of a pair does not reach this test, as the pair branch below steps past it.
        // U+1F480 is D83D DC80, and its DC80 must not turn into the byte 0x80.
        if (isEscape(u)) {
            out.append(char(u - EscapeBase));
            continue;
        }
        char32_t cp = u;
        if (QChar::isHighSurrogate(u) && i + 1 < n && path.at(i + 1).isLowSurrogate())
            cp = QChar::surrogateToUcs4(u, path.at(++i).unicode());
        else if (QChar::isSurrogate(u))
            cp = QChar::ReplacementCharacter; // a stray half; never made by PathFromNative
        appendUtf8(out, cp);
    }
    return out;
}

QString DisplayPath(const QString &path)
{
    QString shown = path;
    for (QChar &c : shown) {
        if (isEscape(c.unicode()))
            c = QChar(char16_t(c.unicode() - EscapeBase)); // its Latin-1 character
    }
    return shown;
}

bool OpenForReading(QFile &file, const QString &path, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("Cannot open a file: the path is empty."));
#ifdef Q_OS_UNIX
    const QByteArray bytes = NativePathBytes(path);
    // A zero byte would end the C string early and open a different, shorter path.
    if (bytes.contains('\0'))
        return fail(QStringLiteral("The file path is not valid: %1").arg(quoted(path)));
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    const int fd = ::open(bytes.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        return fail(
            QStringLiteral("Cannot open %1: %2").arg(quoted(path), QString::fromLocal8Bit(std::strerror(code))));
    }
    // The check is on the open descriptor, not the name, so the file tested is the file read even
    // if the name is replaced meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(QStringLiteral("Not a regular file: %1").arg(quoted(path)));
    }
    // The flag was needed for the open alone; clearing it gives the reader ordinary blocking
    // reads.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        // Saved before close(), which can overwrite errno.
        const int code = errno;
        ::close(fd);
        return fail(
            QStringLiteral("Cannot read %1: %2").arg(quoted(path), QString::fromLocal8Bit(std::strerror(code))));
    }
    // Once this succeeds, the QFile owns the descriptor and closes it with itself.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(QStringLiteral("Cannot read %1: %2").arg(quoted(path), file.errorString()));
    }
    return true;
#else
    // File names here are UTF-16 already; Qt opens them as they are.
    if (const QFileInfo info(path); info.exists() && !info.isFile())
        return fail(QStringLiteral("Not a regular file: %1").arg(quoted(path)));
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot open %1: %2").arg(quoted(path), file.errorString()));
    return true;
#endif
}

bool IsFolder(const QString &path)
{
#ifdef Q_OS_UNIX
    const QByteArray bytes = NativePathBytes(path);
    struct stat st {};
    // An empty path or one with a zero byte is no folder; the latter would otherwise be tested as
    // its shorter beginning. A failing stat(), as for a missing name, also gives false.
    return !bytes.isEmpty() && !bytes.contains('\0') && ::stat(bytes.constData(), &st) == 0 && S_ISDIR(st.st_mode);
#else
    return QFileInfo(path).isDir();
#endif
}

QStringList NativeArguments(int argc, const char *const *argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
#ifdef Q_OS_UNIX
        arguments << PathFromNative(QByteArray(argv[i]));
#else
        arguments << QString::fromLocal8Bit(argv[i]);
#endif
    return arguments;
}

} // namespace orb
