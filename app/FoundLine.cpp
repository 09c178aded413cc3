/*
 * Turns scan and show counts into display text: one line whose optional parts appear only for
 * counts above zero, and a multi-line tip for the skipped photos.
 */
#include "app/FoundLine.h"

#include "platform/raster/NativePath.h"

namespace orb {

namespace {

// "1 photo", "2 photos": the count with the locale's group separator.
QString counted(const QLocale &locale, int n, const QString &one, const QString &many)
{
    // Only exactly 1 takes the singular; the two-argument arg fills both places in one pass.
    return QStringLiteral("%1 %2").arg(locale.toString(n), n == 1 ? one : many);
}

// A part of the line stays on one line when the strip wraps it: its spaces do
// not break.
QString unbroken(QString part)
{
    return part.replace(QLatin1Char(' '), QChar(0x00A0));
}

const QString Separator = QStringLiteral(" \u00B7 ");

} // namespace

QString FoundLine(const FoundSummary &found, const QLocale &locale)
{
    QString line = found.photos == 0 ? QStringLiteral("No photos found")
                                     : counted(locale, found.photos, QStringLiteral("photo"), QStringLiteral("photos"));
    if (found.unreadableFolders > 0)
        line += Separator +
                counted(locale, found.unreadableFolders, QStringLiteral("folder"), QStringLiteral("folders")) +
                QStringLiteral(" could not be read");
    if (found.skipped > 0)
        line += Separator + QStringLiteral("%1 skipped").arg(locale.toString(found.skipped));
    // unbroken also changes the spaces around each separator, so these are turned back here;
    // otherwise the line could not wrap between parts. "2 photos · 1 skipped" can then break
    // beside the dot but not inside "2 photos".
    return unbroken(line).replace(QStringLiteral("\u00A0\u00B7\u00A0"), QStringLiteral(" \u00B7 "));
}

QString SkippedTip(const std::vector<FailedPhotos::Entry> &shown, int total, const QLocale &locale)
{
    // Returning before the heading is added keeps the tip empty when nothing was skipped.
    if (total <= 0)
        return {};
    QStringList lines;
    lines << QStringLiteral("Skipped in the show:");
    for (const FailedPhotos::Entry &e : shown) {
        const QString path = DisplayPath(e.path);
        if (e.reason.isEmpty())
            lines << path;
        else if (e.reason.contains(path))
            lines << e.reason;
        else
            lines << QStringLiteral("%1: %2").arg(path, e.reason);
    }
    // With 20 entries shown of a total of 25, rest is 5 and "and 5 more" ends the tip; with all
    // shown, rest is 0 and no line is added.
    if (const int rest = total - int(shown.size()); rest > 0)
        lines << QStringLiteral("and %1 more").arg(locale.toString(rest));
    return lines.join(QLatin1Char('\n'));
}

} // namespace orb
