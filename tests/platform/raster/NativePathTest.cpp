// Paths kept byte for byte: decoding with kept bytes, the inverse, the readable
// form, and opening by the exact bytes (regular files only).
#include "platform/raster/NativePath.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef Q_OS_UNIX
#include "tests/support/RawFiles.h"
#endif

namespace orb {
namespace {

QByteArray bytes(const char *s, std::size_t n)
{
    return QByteArray(s, qsizetype(n));
}
// Takes the length from the literal's type, less its closing NUL: "a\xC3" is an array of 3 and
// gives 2 bytes. A NUL inside the literal would be kept.
template <std::size_t N>
QByteArray bytes(const char (&s)[N])
{
    return bytes(s, N - 1);
}

std::string hex(const QByteArray &b)
{
    return b.toHex(' ').toStdString();
}
// Strings are compared as hex code units because a kept byte is a lone surrogate. Converting that
// to UTF-8 for a message would replace it, and different strings could then look the same.
std::string units(const QString &s)
{
    std::string out;
    for (QChar c : s)
        out += QString::number(c.unicode(), 16).rightJustified(4, u'0').toStdString() + ' ';
    return out;
}

// A kept byte b as it stands in the QString.
QChar kept(unsigned char b)
{
    // 0xE9 becomes 0xDCE9, a low surrogate with no high one before it. Valid UTF-8 never decodes
    // to that, so a kept byte can't be mistaken for real text.
    return QChar(char16_t(0xDC00 + b));
}

TEST(NativePath, DecodesUtf8AndKeepsEveryOtherByte)
{
    struct Case {
        const char *what;
        QByteArray in;
        QString out;
    };
    // Malformed sequences are kept byte by byte, because decoding them would lose the original. C0
    // AF read as a slash would go back as the single byte 2F. ED A0 80 read as the high surrogate
    // D800 could pair up with a kept byte after it and turn into another character.
    const Case cases[] = {
        {"ascii", bytes("/photos/a.jpg"), QStringLiteral("/photos/a.jpg")},
        {"empty", QByteArray(), QString()},
        {"valid two-byte", bytes("caf\xC3\xA9"), QString::fromUtf8("caf\xC3\xA9")},
        {"valid three-byte", bytes("\xE2\x82\xAC"), QString(QChar(0x20AC))},
        {"valid four-byte", bytes("\xF0\x9F\x98\x80"), QString::fromUcs4(U"\U0001F600", 1)},
        {"lone Latin-1 e-acute", bytes("caf\xE9.jpg"), QStringLiteral("caf") + kept(0xE9) + QStringLiteral(".jpg")},
        {"lone continuation", bytes("\x80"), QString(kept(0x80))},
        {"truncated two-byte at end", bytes("a\xC3"), QStringLiteral("a") + kept(0xC3)},
        {"truncated three-byte", bytes("\xE2\x82x"), QString(kept(0xE2)) + kept(0x82) + QStringLiteral("x")},
        {"truncated four-byte at end", bytes("\xF0\x9F\x98"), QString(kept(0xF0)) + kept(0x9F) + kept(0x98)},
        {"encoded surrogate", bytes("\xED\xA0\x80"), QString(kept(0xED)) + kept(0xA0) + kept(0x80)},
        {"overlong slash", bytes("\xC0\xAF"), QString(kept(0xC0)) + kept(0xAF)},
        {"overlong three-byte", bytes("\xE0\x80\xAF"), QString(kept(0xE0)) + kept(0x80) + kept(0xAF)},
        {"above U+10FFFF", bytes("\xF4\x90\x80\x80"), QString(kept(0xF4)) + kept(0x90) + kept(0x80) + kept(0x80)},
        {"no such lead byte", bytes("\xF8\xFF"), QString(kept(0xF8)) + kept(0xFF)},
        {"kept byte after a pair", bytes("\xF0\x9F\x98\x80\xE9"), QString::fromUcs4(U"\U0001F600", 1) + kept(0xE9)},
        {"kept byte before valid", bytes("\xE9\xC3\xA9"), QString(kept(0xE9)) + QChar(0xE9)},
    };
    // Both directions are checked, since a decoding may look right and still not lead back to the
    // same bytes.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString decoded = PathFromNative(c.in);
        EXPECT_EQ(units(decoded), units(c.out));
        EXPECT_EQ(hex(NativePathBytes(decoded)), hex(c.in));
    }
}

TEST(NativePath, EveryByteStringComesBackUnchanged)
{
    // Each high byte alone, all of them in a row, and every string of up to
    // four bytes drawn from the bytes where UTF-8's rules change.
    QByteArray all;
    for (int b = 0x80; b <= 0xFF; ++b) {
        const QByteArray one(1, char(b));
        EXPECT_EQ(hex(NativePathBytes(PathFromNative(one))), hex(one));
        EXPECT_EQ(PathFromNative(one), QString(kept((unsigned char)b))) << b;
        all += char(b);
    }
    EXPECT_EQ(hex(NativePathBytes(PathFromNative(all))), hex(all));

    // Besides the ends of the lead and continuation ranges, these hold the limits on a second
    // byte: A0 after E0, 9F after ED, 90 after F0 and 8F after F4. With 22 values, length four
    // alone gives 22^4 = 234256 strings.
    const unsigned char edges[] = {0x00, 0x2F, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                                   0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEE, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    std::vector<QByteArray> strings{QByteArray()};
    int failures = 0;
    for (int length = 1; length <= 4; ++length) {
        std::vector<QByteArray> longer;
        // Each round extends the previous round's strings by one byte, so only two lengths are in
        // memory at a time.
        for (const QByteArray &s : strings)
            for (unsigned char b : edges)
                longer.push_back(s + char(b));
        strings = std::move(longer);
        for (const QByteArray &s : strings) {
            // DisplayPath replaces kept bytes, so a decoded string that it leaves unchanged
            // contains none. The second check below relies on this to pick the strings that must
            // match Qt's own decoding.
            const QString decoded = PathFromNative(s);
            // The && order matters: failures goes up only on a mismatch, and it keeps counting
            // after the first five have been printed, so the final check reports the full number.
            if (NativePathBytes(decoded) != s && ++failures <= 5)
                ADD_FAILURE() << hex(s) << " came back as " << hex(NativePathBytes(decoded));
            // Where nothing had to be kept, the decoding is plain UTF-8.
            if (DisplayPath(decoded) == decoded && decoded != QString::fromUtf8(s) && ++failures <= 5)
                ADD_FAILURE() << hex(s) << " decodes unlike UTF-8";
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(NativePath, TextWithoutKeptBytesIsPlainUtf8)
{
    // The literal is split because a hex escape takes every hex digit that follows: in one piece,
    // the "be" of "ber" would become part of \x9C.
    const QString text = QString::fromUtf8("/Bilder/Urlaub \xC3\x9C"
                                           "ber M\xC3\xBCnchen/\xF0\x9F\x98\x80.jpg");
    EXPECT_EQ(hex(NativePathBytes(text)), hex(text.toUtf8()));
    EXPECT_EQ(PathFromNative(text.toUtf8()), text);
}

TEST(NativePath, DisplayShowsKeptBytesAsLatin1)
{
    // The display form can't be turned back into a path: the kept byte E9 and the valid pair C3 A9
    // both show as the same letter, so two different files may look alike.
    const std::pair<QByteArray, QString> cases[] = {
        {bytes("/old/caf\xE9/r\xE9sum\xE9.jpg"), QString::fromUtf8("/old/caf\xC3\xA9/r\xC3\xA9sum\xC3\xA9.jpg")},
        {bytes("/new/caf\xC3\xA9.jpg"), QString::fromUtf8("/new/caf\xC3\xA9.jpg")},
        {bytes("\xF0\x9F\x98\x80\xFF"), QString::fromUcs4(U"\U0001F600\u00FF", 2)},
    };
    for (const auto &[raw, shown] : cases)
        EXPECT_EQ(units(DisplayPath(PathFromNative(raw))), units(shown)) << hex(raw);
}

#ifdef Q_OS_UNIX

class OpenForReadingTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs without its directory.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Joined as bytes, so a name that isn't valid UTF-8 reaches the disk exactly as given.
    QByteArray at(const QByteArray &name) const { return test::utf8Bytes(dir.path()) + '/' + name; }

    test::RawTempDir dir;
};

TEST_F(OpenForReadingTest, OpensAFileByItsExactBytes)
{
    // Two files whose names a lossy decoding would mix up.
    ASSERT_TRUE(test::writeRawFile(at("caf\xE9.jpg"), "latin-1 name"));
    ASSERT_TRUE(test::writeRawFile(at("caf\xC3\xA9.jpg"), "utf-8 name"));
    const std::pair<QByteArray, QByteArray> cases[] = {{at("caf\xE9.jpg"), "latin-1 name"},
                                                       {at("caf\xC3\xA9.jpg"), "utf-8 name"}};
    // The contents differ, so reading them proves which of the two files was opened, not merely
    // that one was.
    for (const auto &[raw, content] : cases) {
        QFile file;
        QString error;
        ASSERT_TRUE(OpenForReading(file, PathFromNative(raw), &error)) << hex(raw) << " " << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
        EXPECT_EQ(file.readAll(), content);
    }
}

// If a FIFO were opened in the ordinary blocking way, this test would hang rather than fail.
TEST_F(OpenForReadingTest, RefusesWhatIsNotARegularFileAtOnce)
{
    ASSERT_TRUE(test::makeFifo(at("pipe\xE9.jpg")));
    ASSERT_TRUE(test::makeRawDir(at("folder.jpg")));
    struct Case {
        const char *what;
        QString path;
        const char *says;
    };
    // The row with a NUL inside matters because system calls take a path as a C string: it would
    // end at the NUL, and a file named "a" would be meant instead.
    const Case cases[] = {
        // Opening a FIFO with no writer would wait for one; reading would wait for data.
        {"fifo", PathFromNative(at("pipe\xE9.jpg")), "Not a regular file"},
        {"folder", PathFromNative(at("folder.jpg")), "Not a regular file"},
        {"missing", PathFromNative(at("missing\xE9.jpg")), "Cannot open"},
        {"empty", QString(), "empty"},
        {"nul inside", PathFromNative(at("a")) + QChar(0) + QStringLiteral("b.jpg"), "not valid"},
    };
    // Each refusal must also leave the QFile closed, so a caller that overlooks the result has
    // nothing to read from.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile file;
        QString error;
        EXPECT_FALSE(OpenForReading(file, c.path, &error));
        EXPECT_FALSE(file.isOpen());
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << error.toStdString();
    }
    // The message names the file readably.
    QFile file;
    QString error;
    EXPECT_FALSE(OpenForReading(file, PathFromNative(at("pipe\xE9.jpg")), &error));
    EXPECT_TRUE(error.contains(QString::fromUtf8("pipe\xC3\xA9.jpg"))) << error.toStdString();
}

#endif

} // namespace
} // namespace orb
