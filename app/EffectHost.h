#pragma once
// The real window of an effect: a full-screen EffectView on the control
// window's screen, showing the effect's viewport and handing key, mouse and
// wheel input to the effect window's handlers.
#include "effects/framework/EffectWindow.h"
#include "platform/render/EffectView.h"
#include "platform/render/FrameStats.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace orb {

class EffectHost : public WindowHost, public ViewInput {
public:
    // reference: the widget whose screen the effect goes full screen on.
    EffectHost(EffectWindow &window, QWidget *reference);
    ~EffectHost() override;

    EffectView *view() const { return m_view; }
    // Readies the hidden window for a quick first showing (EffectView::prepare).
    void prepare() { m_view->prepare(m_reference); }
    void repaintIfShown();

    // Frame figures: from each showing of the window to its hiding, the frames
    // shown are counted; at the hiding, `report` gets FrameStats::line() under
    // the effect's name. Without a report nothing is counted.
    void setFrameStatsReport(std::function<void(const QString &line)> report);
    // Reports now if the window is shown (the program is ending).
    void reportFrameStats();

    // WindowHost
    void showWindow() override;
    void hideWindow() override;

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

};

} // namespace orb
