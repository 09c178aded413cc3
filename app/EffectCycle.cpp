/*
 * Picks another effect at random and reports the change through switchTo, whenever its timer fires
 * or next() is called.
 */
#include "app/EffectCycle.h"

#include "effects/Effects.h"

#include <algorithm>
#include <cmath>

namespace orb {

EffectCycle::EffectCycle(std::vector<int> forms, double minutes, std::function<int(int)> random,
                         std::function<void(int, int)> switchTo)
    : m_forms(std::move(forms)), m_random(std::move(random)), m_switchTo(std::move(switchTo))
{
    m_turn.SetEnabled(false);
    // 5 minutes become 300000 ms; a period that rounds to 0 is raised to 1.
    m_turn.SetInterval(int(std::clamp(std::lround(minutes * 60000.0), 1L, 2000000000L)));
    m_turn.OnTimer = [this](TComponent *) { next(); };
}

int EffectCycle::pickOther(int than) const
{
    std::vector<int> others;
    for (int f : m_forms)
        if (f != than)
            others.push_back(f);
    // With a single form there is nothing else to pick, and next() then reports no switch.
    if (others.empty())
        return than;
    return others[std::size_t(std::clamp(m_random(int(others.size())), 0, int(others.size()) - 1))];
}

int EffectCycle::first()
{
    return m_forms.empty() ? 0 : pickOther(0);
}

void EffectCycle::start(int form)
{
    m_current = form;
    m_turn.SetEnabled(false);
    // Off and on again restarts the period, so a turn just before this call does not shorten the
    // next one.
    m_turn.SetEnabled(true);
}

void EffectCycle::stop()
{
    m_turn.SetEnabled(false);
}

void EffectCycle::next()
{
    const int from = m_current;
    const int to = pickOther(from);
    start(to);
    if (to != from && m_switchTo)
        m_switchTo(from, to);
}

std::vector<int> SaverCycleForms()
{
    std::vector<int> forms;
    for (const EffectInfo &e : Effects())
        if (!e.interactive)
            forms.push_back(e.form);
    return forms;
}

} // namespace orb
