// Reading what a photo's EXIF block says: the date taken with and without its
// offset, in both byte orders, and blocks that are damaged or lie about where
// their values are.
#include "platform/raster/Exif.h"
#include "tests/support/ExifBlock.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace orb;
using orb::test::exifBlock;
using orb::test::ExifFields;

namespace {

QDateTime at(int y, int mo, int d, int h, int mi, int s, int offsetSeconds = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::OffsetFromUTC, offsetSeconds);
}

} // namespace

TEST(ReadExif, TheDateTakenAsWrittenWithItsOffsetWhenItHasOne)
{
    struct Row {
        const char *name;
        ExifFields fields;
        std::optional<QDateTime> taken;
        bool offsetKnown;
    };
    const Row rows[] = {
        {"no offset", {true, {}, "2026:12:17 08:02:36", {}}, at(2026, 12, 17, 8, 2, 36), false},
        {"Motorola order", {false, {}, "2026:12:17 08:02:37", {}}, at(2026, 12, 17, 8, 2, 37), false},
        {"east", {true, {}, "2019:07:01 23:59:59", "+09:00"}, at(2019, 7, 1, 23, 59, 59, 9 * 3600), true},
        {"west, half hour", {true, {}, "2019:07:01 00:00:00", "-03:30"}, at(2019, 7, 1, 0, 0, 0, -12600), true},
        {"offset unset", {true, {}, "2019:07:01 10:00:00", "   :  "}, at(2019, 7, 1, 10, 0, 0), false},
        {"offset out of range", {true, {}, "2019:07:01 10:00:00", "+25:00"}, at(2019, 7, 1, 10, 0, 0), false},
        {"trailing characters", {true, {}, "2019:07:01 10:00:00.123", {}}, at(2019, 7, 1, 10, 0, 0), false},
        {"unset date", {true, {}, "0000:00:00 00:00:00", "+01:00"}, std::nullopt, false},
        {"blank date", {true, {}, "                   ", {}}, std::nullopt, false},
        {"February 30", {true, {}, "2021:02:30 10:00:00", {}}, std::nullopt, false},
        {"hour 24", {true, {}, "2021:02:03 24:00:00", {}}, std::nullopt, false},
        {"other separators", {true, {}, "2021-02-03T10:00:00", {}}, std::nullopt, false},
        {"cut short", {true, {}, "2021:02:03 10:00", {}}, std::nullopt, false},
        {"no date", {true, 6, {}, "+01:00"}, std::nullopt, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const ExifFacts facts = ReadExif(exifBlock(r.fields));
        ASSERT_EQ(facts.taken.has_value(), r.taken.has_value());
        if (r.taken) {
            EXPECT_EQ(facts.taken->date(), r.taken->date());
            EXPECT_EQ(facts.taken->time(), r.taken->time());
            EXPECT_EQ(facts.taken->offsetFromUtc(), r.taken->offsetFromUtc());
        }
        EXPECT_EQ(facts.takenOffsetKnown, r.offsetKnown);
    }
}

TEST(ReadExif, ReadsTheOrientationBesideTheDateAndTakesTheTiffWithOrWithoutItsPrefix)
{
    const QByteArray block = exifBlock({true, 8, "2020:01:02 03:04:05", "+01:00"});
    for (const QByteArray &b : {block, block.mid(6)}) {
        const ExifFacts facts = ReadExif(b);
        EXPECT_EQ(facts.orientation, 8);
        ASSERT_TRUE(facts.taken);
        EXPECT_EQ(facts.taken->time(), QTime(3, 4, 5));
    }
}

// Every offset in a block is the file's word: a value or an IFD placed past
// the end, a count that runs over it, or a block cut anywhere reads as "not
// said", never past the data (the sanitizer builds check the reads).
TEST(ReadExif, DamagedBlocksSayNothingAndAreNeverReadPastTheirEnd)
{
    const QByteArray good = exifBlock({true, 6, "2020:01:02 03:04:05", "+01:00"});
    ASSERT_TRUE(ReadExif(good).taken);
    // The date's value offset is the last 4 bytes of its entry: find the entry.
    const qsizetype dateEntry = good.indexOf(QByteArray("\x03\x90\x02\x00", 4));
    ASSERT_GT(dateEntry, 0);
    const qsizetype exifPointer = good.indexOf(QByteArray("\x69\x87\x04\x00", 4));
    ASSERT_GT(exifPointer, 0);
    auto patched = [&](qsizetype at, QByteArray bytes) {
        QByteArray b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    struct Row {
        const char *name;
        QByteArray block;
    };
    const Row rows[] = {
        {"date value past the end", patched(dateEntry + 8, QByteArray("\xF0\xFF\xFF\x7F", 4))},
        {"date count past the end", patched(dateEntry + 4, QByteArray("\xFF\xFF\x00\x00", 4))},
        {"date count wraps", patched(dateEntry + 4, QByteArray("\xFF\xFF\xFF\xFF", 4))},
        {"date of another type", patched(dateEntry + 2, QByteArray("\x07\x00", 2))},
        {"EXIF IFD past the end", patched(exifPointer + 8, QByteArray("\x00\x00\x00\x80", 4))},
        {"EXIF IFD is IFD0", patched(exifPointer + 8, QByteArray("\x08\x00\x00\x00", 4))},
        {"EXIF IFD in the header", patched(exifPointer + 8, QByteArray("\x02\x00\x00\x00", 4))},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const ExifFacts facts = ReadExif(r.block);
        EXPECT_FALSE(facts.taken);
        EXPECT_EQ(facts.orientation, 6); // IFD0 itself is sound
    }
    for (qsizetype n = 0; n < good.size(); ++n) {
        const QByteArray cut = good.left(n);
        // A copy that owns exactly n bytes, so a read past them is a fault.
        const QByteArray owned(cut.constData(), cut.size());
        const ExifFacts facts = ReadExif(owned);
        if (facts.taken)
            EXPECT_EQ(facts.taken->time(), QTime(3, 4, 5)) << n;
    }
}
