#pragma once
// A timer on the program clock. Enabling it (or setting a new Interval while it
// is enabled) makes it due Interval ms from that moment; after each event it is
// due Interval ms later again. An Interval of 0 never fires.
#include "platform/scene/Object.h"

#include <cstdint>
#include <functional>

namespace orb {

class TTimer : public TComponent {
public:
    explicit TTimer(TComponent *owner = nullptr);
    ~TTimer() override;

    int Interval() const { return m_interval; }
    void SetInterval(int ms);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool on);

    std::function<void(TComponent *sender)> OnTimer;
    // Whether an event would do anything now; when set and false, a driver
    // asleep while nothing is on screen does not wake for it (the event
    // still comes whenever program time passes its due time).
    std::function<bool()> HasWork;

    const char *KindName() const override { return "Timer"; }

    // Clock side.
    std::int64_t dueUnits() const { return m_due; }
    void fire();

private:
    void schedule();
    int m_interval = 1000;
    bool m_enabled = true;
    std::int64_t m_due = 0;
};

} // namespace orb
