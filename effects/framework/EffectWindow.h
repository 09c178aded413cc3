#pragma once
// The logic of one effect window (TForm2 .. TForm13): a plain object that owns a
// scene, a timer and the background pulse, and reacts to ticks, frames and input.
// The Qt window that shows it is a thin view around it (WindowHost).
#include "platform/animation/Animation.h"
#include "platform/clock/Timer.h"
#include "platform/scene/Control3D.h"

#include <QString>

namespace orb {

class ShowOptions;

// Shows and hides the real window of an effect (full screen); absent in tests.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    virtual void showWindow() = 0;
    virtual void hideWindow() = 0;
};

class EffectWindow : public TComponent {
public:
    EffectWindow(int formNumber, ShowOptions *options);
    ~EffectWindow() override;

    int FormNumber() const { return m_formNumber; }
    QString Caption;

    TViewport3D *Viewport3D1 = nullptr;
    TTimer *Timer1 = nullptr;
    TColorAnimation *ColorAnimation1 = nullptr;

    void Show();
    void Hide();
    bool Visible() const { return m_visible; }
    void SetHost(WindowHost *host) { m_host = host; }

    // Preparation steps a launcher may call; windows that have one override it.
    virtual void ResetValues() {}
    virtual void SetDefaultView() {}
    virtual void CreateRandom() {}
    virtual void AddFolder() {}
    // FloatAnimation2 Enabled := True (the spiral's camera run).
    virtual void EnableCameraRun() {}

    // Input from the view (viewport pixel coordinates).
    virtual void KeyDown(int key);
    virtual void MouseDown(Qt::MouseButton button, Qt::MouseButtons held, float x, float y);
    virtual void MouseMove(Qt::MouseButtons held, float x, float y) { (void)held, (void)x, (void)y; }
    virtual void MouseWheel(int delta) { (void)delta; }

protected:
    ShowOptions *Options() const { return m_options; }

private:
    int m_formNumber;
    ShowOptions *m_options;
    WindowHost *m_host = nullptr;
    bool m_visible = false;
};

} // namespace orb
