#pragma once
// Effects in turn, for a screensaver that plays for hours: every so many
// minutes of program time the effect that plays makes way for another one,
// picked at random among the others (never the same twice in a row).
//
// The cycle only decides; `switchTo(from, to)` does the work (main closes
// `from` as Esc would and launches `to` as its button would, from the event
// loop rather than from inside the clock's timer).
#include "platform/clock/Timer.h"

#include <functional>
#include <vector>

namespace orb {

class EffectCycle {
public:
    // forms: the effects that take turns (form numbers); random(n) gives
    // 0 .. n-1.
    EffectCycle(std::vector<int> forms, double minutes, std::function<int(int)> random,
                std::function<void(int from, int to)> switchTo);

    // The effect to begin with (picked at random); the turns start counting
    // when start() is called.
    int first();
    // The current effect is `form` from now on; the next turn comes a whole
    // period later.
    void start(int form);
    void stop();
    int current() const { return m_current; }
    // Moves on now.
    void next();

private:
    int pickOther(int than) const;

    std::vector<int> m_forms;
    std::function<int(int)> m_random;
    std::function<void(int, int)> m_switchTo;
    TTimer m_turn;
    int m_current = 0;
};

// The effects a screensaver cycles through, in registry order: all but the
// interactive ones (the side view), which need a mouse that the daemon keeps
// for itself.
std::vector<int> SaverCycleForms();

} // namespace orb
