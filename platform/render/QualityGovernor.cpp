#include "platform/render/QualityGovernor.h"

#include "platform/render/FrameStats.h"

#include <QString>

#include <algorithm>
#include <numeric>

namespace orb {

QString AntiAliasingName(const RenderQuality &quality)
{
    if (quality.samples >= 2)
        return QStringLiteral("msaa%1").arg(quality.samples);
    return quality.smoothEdges ? QStringLiteral("edge") : QStringLiteral("none");
}

const std::vector<RenderQuality> &QualityGovernor::Steps()
{
    static const std::vector<RenderQuality> steps = {
        {4, 16, 1, false, true}, {0, 16, 1, true, true},  {0, 4, 1, true, true},       {0, 1, 1, true, true},
        {0, 1, 1, false, true},  {0, 1, 1, false, false}, {0, 1, 0.75f, false, false},
    };
    return steps;
}

const std::vector<RenderQuality> &QualityGovernor::SoftwareSteps()
{
    // There the nearest mipmap level saves a fifth to a third of a busy frame,
    // smoothed edges cost about a twentieth: filtering goes first. No lower
    // resolution: its scaled copy to the window costs more than it saves.
    static const std::vector<RenderQuality> steps = {
        {0, 1, 1, true, true},
        {0, 1, 1, true, false},
        {0, 1, 1, false, false},
    };
    return steps;
}

void QualityGovernor::setSteps(const std::vector<RenderQuality> &steps)
{
    m_steps = &steps;
    m_calmNeeded.assign(steps.size(), m_settings.calmMs);
    m_probedFrom = -1;
    moveTo(0);
}

void QualityGovernor::setStep(int step)
{
    moveTo(std::clamp(step, 0, int(m_steps->size()) - 1));
    m_probedFrom = -1;
}

void QualityGovernor::restart()
{
    m_window.clear();
    m_windowMs = 0;
    m_sinceChangeMs = 0;
    m_calmMs = 0;
}

void QualityGovernor::moveTo(int step)
{
    m_step = step;
    restart();
}

double QualityGovernor::percentile(double p) const
{
    return Percentile(m_window, p);
}

bool QualityGovernor::frame(double intervalMs)
{
    if (!(intervalMs >= 0))
        return false;
    m_window.push_back(intervalMs);
    m_windowMs += intervalMs;
    while (m_window.size() > 1 && m_windowMs - m_window.front() >= m_settings.judgeMs) {
        m_windowMs -= m_window.front();
        m_window.erase(m_window.begin());
    }
    m_sinceChangeMs += intervalMs;
    if (m_sinceChangeMs < m_settings.judgeMs)
        return false; // the step has not had its time yet
    const double med = percentile(0.5);
    const bool jerky = percentile(1 - m_settings.jerkShare) > m_settings.jerkMs;
    const int last = int(m_steps->size()) - 1;

    if (med > m_settings.budgetMs || jerky) {
        if (m_step == last)
            return false;
        const bool lowersResolution = (*m_steps)[std::size_t(m_step + 1)].scale < quality().scale;
        if (lowersResolution && med <= m_settings.resolutionMs) {
            // Sharpness is given up only below 30 frames a second.
            m_probedFrom = -1;
            m_calmMs = 0;
            return false;
        }
        if (m_probedFrom >= 0 && m_step < m_probedFrom) {
            // The step up did not hold: back, and wait longer before the next try.
            double &need = m_calmNeeded[std::size_t(m_step)];
            need = std::min(need * 2, m_settings.longestCalmMs);
        }
        m_probedFrom = -1;
        moveTo(m_step + 1);
        return true;
    }
    if (m_probedFrom >= 0)
        m_probedFrom = -1; // the step up held for its first judgement
    // Kept the display's rate (a little slack for timer jitter)?
    if (med <= m_settings.displayMs * 1.1) {
        m_calmMs += intervalMs;
        if (m_step > 0 && m_calmMs >= m_calmNeeded[std::size_t(m_step - 1)]) {
            m_probedFrom = m_step;
            moveTo(m_step - 1);
            return true;
        }
    } else {
        m_calmMs = 0;
    }
    return false;
}

} // namespace orb
