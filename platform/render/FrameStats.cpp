/*
 * Turns the times at which frames were shown into figures, and reads the process's memory use from
 * Linux's /proc. frameShown() passes each time through FrameIntervals, keeps the resulting
 * interval in a list and updates the worst cases as it goes, while percentiles, maximum and rate
 * are worked out from that list when asked for. noteNewPicture() judges the interval frameShown()
 * stored last, so it has to follow the call for its own frame.
 */
#include "platform/render/FrameStats.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace orb {

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Ten values and p = 0.99 give ceil(9.9) = 10, so index 9, the largest; p = 0.5 gives index 4.
    const double rank = std::ceil(std::clamp(p, 0.0, 1.0) * double(values.size()));
    // p = 0 makes the rank 0, and taking 1 from an unsigned 0 would wrap round, hence the test.
    const std::size_t i = rank < 1 ? 0 : std::size_t(rank) - 1;
    return values[std::min(i, values.size() - 1)];
}

namespace {

// A "Name:   1234 kB" line of /proc/self/status, in MB.
double StatusMb(const QByteArray &name)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

} // namespace

double PeakRssMb()
{
    return StatusMb("VmHWM:");
}

double RssMb()
{
    return StatusMb("VmRSS:");
}

void FrameStats::noteSceneObjects(int count)
{
    m_objectsPeak = std::max(m_objectsPeak, count);
}

void FrameStats::noteNewPicture()
{
    if (!m_intervals.empty() && m_lastUnheld && m_last.ms > m_worstNewPicture.ms)
        m_worstNewPicture = m_last;
}

void FrameStats::start()
{
    *this = FrameStats();
}

std::optional<FrameInterval> FrameIntervals::frame(std::int64_t nowNs, double holdsTotalMs)
{
    std::optional<FrameInterval> interval;
    // Holds arrive as a running total, so the difference is what falls in this interval. A clock
    // that steps back gives 0 ms, not a negative time.
    if (m_lastNs >= 0)
        interval = FrameInterval{double(std::max<std::int64_t>(0, nowNs - m_lastNs)) / 1e6, holdsTotalMs - m_lastHolds};
    m_lastNs = nowNs;
    m_lastHolds = holdsTotalMs;
    return interval;
}

void FrameStats::frameShown(std::int64_t nowNs, double holdsTotalMs, const FramePhases &phases)
{
    if (m_firstNs < 0)
        m_firstNs = nowNs;
    m_lastNs = nowNs;
    const std::optional<FrameInterval> interval = m_frames.frame(nowNs, holdsTotalMs);
    if (!interval)
        return;
    m_intervals.push_back(interval->ms);
    m_lastUnheld = !interval->held();
    m_last = FrameBreakdown{interval->ms, phases};
    // A held interval competes with its hold time, not its wall time: 520 ms with 500 ms held
    // offers 500.
    if (interval->held())
        m_longestHoldMs = std::max(m_longestHoldMs, interval->heldMs);
    else if (interval->ms > m_worstUnheld.ms)
        m_worstUnheld = m_last;
}

double FrameStats::framesPerSecond() const
{
    if (m_intervals.empty() || m_lastNs <= m_firstNs)
        return 0;
    // Counts intervals, not frames: 61 frames shown over one second give 60.
    return double(m_intervals.size()) * 1e9 / double(m_lastNs - m_firstNs);
}

double FrameStats::frameMsMax() const
{
    return m_intervals.empty() ? 0 : *std::max_element(m_intervals.begin(), m_intervals.end());
}

QString FrameStats::line(const QString &effect, double peakRssMb) const
{
    // Each arg() fills the lowest numbered marker left, so the calls must keep the order of the
    // markers.
    return QStringLiteral("frame-stats effect=%1 frames=%2 fps=%3 p50_ms=%4 p99_ms=%5 max_ms=%6 max_unheld_ms=%7 "
                          "longest_hold_ms=%8 scene_objects_peak=%9 peak_rss_mb=%10")
        .arg(effect)
        .arg(frames())
        .arg(framesPerSecond(), 0, 'f', 1)
        .arg(frameMsPercentile(0.50), 0, 'f', 1)
        .arg(frameMsPercentile(0.99), 0, 'f', 1)
        .arg(frameMsMax(), 0, 'f', 1)
        .arg(frameMsMaxUnheld(), 0, 'f', 1)
        .arg(longestHoldMs(), 0, 'f', 0)
        .arg(m_objectsPeak)
        .arg(peakRssMb, 0, 'f', 0);
}

namespace {

QString Breakdown(const char *prefix, const FrameBreakdown &b)
{
    QString out = QStringLiteral("%1worst_ms=%2").arg(QLatin1String(prefix)).arg(b.ms, 0, 'f', 1);
    for (int i = 0; i < FramePhaseCount; ++i) {
        const auto phase = FramePhase(i);
        out += QStringLiteral(" %1%2_ms=%3")
                   .arg(QLatin1String(prefix), QLatin1String(FramePhaseName(phase)))
                   .arg(b.phases[phase], 0, 'f', 1);
    }
    // Phases of 16.72 ms in an interval of 16.70 leave -0.02, which is printed as 0.0.
    const double other = b.otherMs();
    // No "-0.0" for a rounding error.
    return out + QStringLiteral(" %1other_ms=%2")
                     .arg(QLatin1String(prefix))
                     .arg(std::abs(other) < 0.05 ? 0.0 : other, 0, 'f', 1);
}

} // namespace

QString FrameStats::breakdownLine() const
{
    return Breakdown("newpic_", m_worstNewPicture) + QLatin1Char(' ') + Breakdown("unheld_", m_worstUnheld);
}

} // namespace orb
