// The photos that failed: what the control window's status line reads of
// them (how many, which first, why) and when it needs to look again.
#include "effects/framework/FailedPhotos.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orb;

namespace {

std::vector<std::string> listed(const std::vector<FailedPhotos::Entry> &entries)
{
    std::vector<std::string> out;
    for (const FailedPhotos::Entry &e : entries)
        out.push_back((e.path + QStringLiteral(": ") + e.reason).toStdString());
    return out;
}

} // namespace

TEST(FailedPhotos, EntriesInTheOrderTheyFirstFailedWithTheirReasons)
{
    FailedPhotos failed;
    failed.NoteFailed(QStringLiteral("/a.jpg"), std::nullopt, QStringLiteral("not a photo"));
    failed.NoteStuck(QStringLiteral("/b.jpg"));
    failed.NoteFailed(QStringLiteral("/c.jpg"), std::nullopt, QStringLiteral("damaged"));
    // Failing again keeps its place and takes the newer reason; a stuck one
    // stays stuck.
    failed.NoteFailed(QStringLiteral("/a.jpg"), std::nullopt, QStringLiteral("picture too large"));
    failed.NoteFailed(QStringLiteral("/b.jpg"), std::nullopt, QStringLiteral("damaged"));
    int total = -1;
    EXPECT_EQ(
        listed(failed.Entries(10, &total)),
        (std::vector<std::string>{"/a.jpg: picture too large", "/b.jpg: reading it got stuck", "/c.jpg: damaged"}));
    EXPECT_EQ(total, 3);
    EXPECT_EQ(listed(failed.Entries(2, &total)),
              (std::vector<std::string>{"/a.jpg: picture too large", "/b.jpg: reading it got stuck"}));
    EXPECT_EQ(total, 3);
    EXPECT_TRUE(failed.Entries(0).empty());

    // One that loaded goes; failing once more puts it last.
    failed.NoteLoaded(QStringLiteral("/a.jpg"));
    failed.NoteFailed(QStringLiteral("/a.jpg"), std::nullopt, QStringLiteral("damaged"));
    EXPECT_EQ(listed(failed.Entries(10)),
              (std::vector<std::string>{"/b.jpg: reading it got stuck", "/c.jpg: damaged", "/a.jpg: damaged"}));
    failed.Clear();
    EXPECT_TRUE(failed.Entries(10, &total).empty());
    EXPECT_EQ(total, 0);
}

TEST(FailedPhotos, ChangesGrowWithEveryChangeAndOnlyThen)
{
    FailedPhotos failed;
    const QString path = QStringLiteral("/a.jpg");
    quint64 seen = failed.Changes();
    const auto changed = [&] {
        const quint64 now = failed.Changes();
        const bool grew = now != seen;
        seen = now;
        return grew;
    };
    failed.NoteLoaded(path); // nothing to forget
    failed.NoteDecoded(path);
    EXPECT_FALSE(failed.Failed(path));
    EXPECT_FALSE(failed.Stuck(path));
    EXPECT_FALSE(changed());
    failed.NoteFailed(path, std::nullopt, QStringLiteral("damaged"));
    EXPECT_TRUE(changed());
    EXPECT_TRUE(failed.Skip(path));
    EXPECT_EQ(failed.Count(), 1);
    EXPECT_FALSE(changed());
    failed.NoteDecoded(path);
    EXPECT_TRUE(changed());
    failed.NoteStuck(path);
    EXPECT_TRUE(changed());
    failed.NoteDecoded(path); // a stuck mark stays
    EXPECT_FALSE(changed());
    failed.Clear();
    EXPECT_TRUE(changed());
}
