#include "platform/render/QualityGovernor.h"

#include "platform/render/FrameStats.h"

#include <algorithm>
#include <numeric>

namespace orb {

const std::vector<RenderQuality> &QualityGovernor::Steps()
{
    static const std::vector<RenderQuality> steps = {
        {4, 16, 1}, {0, 16, 1}, {0, 4, 1}, {0, 1, 1}, {0, 1, 0.75f}, {0, 1, 0.5f},
    };
    return steps;
}

void QualityGovernor::setStep(int step)
{
    moveTo(std::clamp(step, 0, int(Steps().size()) - 1));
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
    const int last = int(Steps().size()) - 1;

    if (med > m_settings.budgetMs || jerky) {
        if (m_step == last)
            return false;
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
