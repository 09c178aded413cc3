#pragma once
// What the photo list's status strip says once a scan has ended: how many
// photos the list holds, how many folders could not be read, and how many
// photos the show skipped; and the tool tip that names the skipped ones.
#include "effects/framework/FailedPhotos.h"

#include <QLocale>
#include <QString>

#include <vector>

namespace orb {

struct FoundSummary {
    int photos = 0;
    int unreadableFolders = 0;
    int skipped = 0;
};

// "1,234 photos", "1 photo" or "No photos found" (the count with the locale's
// group separator), then " · 3 folders could not be read" and " · 5 skipped"
// where there are any. Within each part the spaces are no-break spaces, so a
// line that wraps does so between parts.
QString FoundLine(const FoundSummary &found, const QLocale &locale = QLocale());

// How many skipped photos the tool tip names at most.
constexpr int SkippedTipLines = 20;

// One line a skipped photo, "path: reason" (the reason alone when it names the
// path already), the first `shown` of `total`, then "and N more" for the rest;
// empty when nothing was skipped.
QString SkippedTip(const std::vector<FailedPhotos::Entry> &shown, int total, const QLocale &locale = QLocale());

} // namespace orb
