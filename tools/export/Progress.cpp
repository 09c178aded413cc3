/*
 * Turns frame counts and elapsed time into one line of text and redraws it over the last one on a
 * terminal. ProgressLine() depends on its arguments alone; ProgressBar adds the terminal check,
 * the width and the pacing.
 */
#include "tools/export/Progress.h"

#include <algorithm>
#include <cmath>
#include <sys/ioctl.h>
#include <unistd.h>

namespace orb {

namespace {

QString clockText(double seconds)
{
    const auto s = std::int64_t(std::llround(std::max(0.0, seconds)));
    // 3725 seconds give 1:02:05, and 12 give 0:12.
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

int terminalColumns(std::FILE *stream)
{
    winsize w{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &w) == 0 && w.ws_col > 0)
        return w.ws_col;
    return 80;
}

} // namespace

QString ProgressLine(std::int64_t done, std::int64_t total, int fps, double wallSeconds, int columns)
{
    // A total of 0 becomes 1, which keeps the division below defined.
    total = std::max<std::int64_t>(total, 1);
    done = std::clamp<std::int64_t>(done, 0, total);
    const double fraction = double(done) / double(total);
    QString figures = QStringLiteral("  %1/%2 frames").arg(done).arg(total);
    if (wallSeconds > 0 && done > 0) {
        const double framesPerSecond = done / wallSeconds;
        figures += QStringLiteral("  %1x real time").arg(framesPerSecond / fps, 0, 'f', 2);
        figures += QStringLiteral("  %1 left").arg(clockText((total - done) / framesPerSecond));
    }
    const QString percent = QStringLiteral("%1% ").arg(int(fraction * 100), 3);
    // One column stays free at the end and two go to the brackets. With 80 columns, 300 of 600
    // frames after 5 seconds at 30 fps leave 80 - 1 - (5 + 44) - 2 = 28 for the bar, 14 of them
    // filled. Below 5 the bar is dropped and the text cut to fit.
    const int barWidth = std::clamp(columns - 1 - int(percent.size() + figures.size()) - 2, 0, 50);
    if (barWidth < 5)
        return (percent + figures.trimmed()).left(std::max(columns - 1, 0));
    const int filled = int(std::floor(fraction * barWidth));
    return percent + '[' + QString(filled, '#') + QString(barWidth - filled, ' ') + ']' + figures;
}

ProgressBar::ProgressBar(std::FILE *stream) : m_stream(stream), m_enabled(isatty(fileno(stream)) == 1) {}

void ProgressBar::update(std::int64_t done, std::int64_t total, int fps, double wallSeconds)
{
    // A negative m_lastSeconds means nothing was drawn yet, so the first call is not held back.
    if (!m_enabled || (done < total && m_lastSeconds >= 0 && wallSeconds - m_lastSeconds < 0.25))
        return;
    m_lastSeconds = wallSeconds;
    const QString line = ProgressLine(done, total, fps, wallSeconds, terminalColumns(m_stream));
    // Back to the line's start, the line, then clear what a longer one left.
    std::fprintf(m_stream, "\r%s\033[K", qPrintable(line));
    std::fflush(m_stream);
    m_drawn = true;
}

void ProgressBar::end()
{
    if (m_enabled && m_drawn) {
        std::fputc('\n', m_stream);
        std::fflush(m_stream);
        m_drawn = false;
    }
}

} // namespace orb
