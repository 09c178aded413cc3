#pragma once
// The real window of an effect: a full-screen EffectView on the control
// window's screen, showing the effect's viewport and handing key, mouse and
// wheel input to the effect window's handlers.
#include "effects/framework/EffectWindow.h"
#include "platform/render/EffectView.h"

#include <QPointer>

namespace orb {

class EffectHost : public WindowHost, public ViewInput {
public:
    // reference: the widget whose screen the effect goes full screen on.
    EffectHost(EffectWindow &window, QWidget *reference);
    ~EffectHost() override;

    EffectView *view() const { return m_view; }
    void repaintIfShown();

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
};

} // namespace orb
