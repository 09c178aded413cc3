#pragma once
// Screensaver mode: no control window; the show plays in the window a
// screensaver daemon hands over (or, when none is handed over, in a
// full-screen window of our own), the effects take turns every so many
// minutes of program time (EffectCycle), and the run ends when its window
// goes away: the daemon destroys it, or the effect window hides (Esc in a
// window of our own) other than for the next turn.
#include "app/CommandLine.h"
#include "app/EffectCycle.h"
#include "platform/desktop/ForeignWindow.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace orb {

class ShowSession;

class ScreensaverMode : public QObject {
    Q_OBJECT
public:
    // The window to draw into, chosen by the daemons' conventions
    // (ChooseSaverWindow) from the command line and the XSCREENSAVER_WINDOW
    // variable, opened before any window of ours exists. Null, with the reason
    // in `error`, when the window named cannot be used.
    static std::unique_ptr<ScreensaverMode> open(const StartOptions &start, const QString &xscreensaverWindow,
                                                 QString *error);
    ~ScreensaverMode() override;

    // The window handed over; null when the show plays in one of our own.
    ForeignWindow *window() const { return m_window.get(); }
    // The cycle of effects (null without one: a single effect plays on).
    EffectCycle *cycle() const { return m_cycle.get(); }

    // Plays in `session`, which must outlive this mode's play: the hosts draw
    // into the window handed over (which keeps the input: the daemon ends the
    // show on any of it), a window that hides or goes ends the run, the cycle
    // (when there is one) starts, and the session starts with the first
    // effect (--effect's, else one the cycle picks).
    void play(ShowSession &session);

private:
    ScreensaverMode(std::unique_ptr<ForeignWindow> window, const StartOptions &start);
    void switchEffects(ShowSession &session, int from, int to);

    std::unique_ptr<ForeignWindow> m_window;
    QString m_folder;
    int m_effect = 0; // form number; 0: the cycle picks
    std::optional<double> m_cycleMinutes;
    std::unique_ptr<EffectCycle> m_cycle;
    // While the cycle changes effects, a window that hides is no end.
    bool m_switching = false;
};

} // namespace orb
