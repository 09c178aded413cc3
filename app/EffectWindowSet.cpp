/*
 * Builds two parallel lists, windows and hosts, in the same order, so an index found in one is
 * valid in the other.
 */
#include "app/EffectWindowSet.h"

#include "app/Unit1.h"
#include "effects/Effects.h"

namespace orb {

EffectWindowSet::EffectWindowSet(TForm1 &control, PhotoSource *photos) : m_control(control)
{
    // Every window first, then the hosts.
    for (const EffectInfo &e : Effects())
        m_windows.push_back(e.make(&control));
    for (const std::unique_ptr<EffectWindow> &w : m_windows) {
        w->SetPhotoSource(photos);
        m_hosts.push_back(std::make_unique<EffectHost>(*w, &control));
        control.SetEffectWindow(w->FormNumber(), w.get());
    }
}

EffectWindowSet::~EffectWindowSet()
{
    // A launcher entry is cleared only while it still holds this set's window, so another window
    // set since under the same form number stays.
    for (const std::unique_ptr<EffectWindow> &w : m_windows)
        if (m_control.EffectWindowOf(w->FormNumber()) == w.get())
            m_control.SetEffectWindow(w->FormNumber(), nullptr);
    m_hosts.clear();
    // The last made goes first.
    while (!m_windows.empty())
        m_windows.pop_back();
}

EffectHost *EffectWindowSet::hostOf(int form) const
{
    // The first window with the number wins.
    for (std::size_t i = 0; i < m_windows.size(); ++i)
        if (m_windows[i]->FormNumber() == form)
            return m_hosts[i].get();
    return nullptr;
}

} // namespace orb
