#pragma once
// The effect windows of a run: one for each registered effect (Effects()), made
// hidden in registry order, each reading the control window's options and
// taking its photos from one photo source, each with the full-screen host that
// shows it, and each set as the target of the control window's launchers, so
// that a button, `--effect NAME` and the screensaver's cycle reach it by its
// form number. Going, the set takes the windows out of the launchers, then
// closes the hosts, then the windows.
#include "app/EffectHost.h"

#include <memory>
#include <vector>

namespace orb {

class PhotoSource;
class TForm1;

class EffectWindowSet {
public:
    EffectWindowSet(TForm1 &control, PhotoSource *photos);
    ~EffectWindowSet();
    EffectWindowSet(const EffectWindowSet &) = delete;
    EffectWindowSet &operator=(const EffectWindowSet &) = delete;

    // The hosts, in registry order.
    const std::vector<std::unique_ptr<EffectHost>> &hosts() const { return m_hosts; }
    // The host of this form number's window, or nullptr.
    EffectHost *hostOf(int form) const;

private:
    TForm1 &m_control;
    std::vector<std::unique_ptr<EffectWindow>> m_windows;
    std::vector<std::unique_ptr<EffectHost>> m_hosts; // m_hosts[i] shows m_windows[i]
};

} // namespace orb
