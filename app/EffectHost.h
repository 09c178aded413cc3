#pragma once
// The real window of an effect: a full-screen EffectView on the control
// window's screen, showing the effect's viewport and handing key, mouse and
// wheel input to the effect window's handlers; Space and P pause the show
// and resume it. The pointer hides over it
// after PointerHider::DefaultRestMs without a move; while it is shown, an
// IdleInhibitor (when set) keeps the session from blanking.
#include "effects/framework/EffectWindow.h"
#include "platform/desktop/IdleInhibitor.h"
#include "platform/desktop/PointerHider.h"
#include "platform/render/EffectView.h"
#include "platform/render/FrameStats.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace orb {

class EffectHost : public WindowHost, public ViewInput {
public:
    // reference: the widget whose screen the effect goes full screen on.
    EffectHost(EffectWindow &window, QWidget *reference);
    ~EffectHost() override;

    EffectView *view() const { return m_view; }
    // stepMs: the wall time of the program clock's step just run (the tick
    // phase of the next frame; see FramePhases).
    void repaintIfShown(double stepMs = 0);

    // Frame figures: from each showing of the window to its hiding, the frames
    // shown are counted; at the hiding, `report` gets FrameStats::line() under
    // the effect's name. Without a report nothing is counted.
    void setFrameStatsReport(std::function<void(const QString &line)> report);
    // Reports now if the window is shown (the program is ending).
    void reportFrameStats();

    // Where the window shows: full screen on the reference's screen unless
    // set (a screensaver puts it into the window its daemon hands over).
    void setPlacement(std::function<void(QWindow *view)> place) { m_place = std::move(place); }
    // Asked to inhibit while the window is shown, released when it hides and
    // when the host goes. Replacing it (or clearing it with null) ends the
    // one before, which releases its request.
    void setIdleInhibitor(std::unique_ptr<IdleInhibitor> inhibitor);
    IdleInhibitor *idleInhibitor() const { return m_inhibitor.get(); }
    // Called after the window was shown (true) or hidden (false), in the
    // order added.
    void addShownChanged(std::function<void(bool shown)> changed) { m_shownChanged.push_back(std::move(changed)); }
    const PointerHider &pointerHider() const { return *m_pointer; }

    // Pause. Space or P in the shown window pause the show: the program clock
    // stands (every animation and timer with it; one effect is shown at a
    // time), the frame stays, and the view wears its pause mark for a moment.
    // Space or P again resume it from where it stood. Hiding the window (Esc)
    // resumes it, so the next showing plays. Not pausable (a screensaver,
    // whose keys are the daemon's), the keys go to the effect window as
    // others do.
    bool paused() const { return m_paused; }
    void setPaused(bool paused);
    void setPausable(bool pausable) { m_pausable = pausable; }

    // WindowHost
    void showWindow() override;
    void hideWindow() override;
    void memoryFreed() override;

    // ViewInput
    void KeyDown(int key, QChar keyChar, Qt::KeyboardModifiers modifiers) override;
    void MouseDown(Qt::MouseButton button, Qt::MouseButtons held, float x, float y) override;
    void MouseUp(Qt::MouseButton button, Qt::MouseButtons held, float x, float y) override;
    void MouseMove(Qt::MouseButtons held, float x, float y) override;
    void MouseWheel(int delta) override;

private:
    EffectWindow &m_window;
    QPointer<QWidget> m_reference;
    EffectView *m_view;
    std::function<void(const QString &)> m_report;
    FrameStats m_stats;
    bool m_counting = false;
    std::uint64_t m_uploadsSeen = 0; // the view's texture uploads at the last frame
    std::function<void(QWindow *)> m_place;
    std::unique_ptr<IdleInhibitor> m_inhibitor;
    std::vector<std::function<void(bool)>> m_shownChanged;
    PointerHider *m_pointer; // a child of the view
    bool m_pausable = true;
    bool m_paused = false;
};

} // namespace orb
