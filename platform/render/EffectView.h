#pragma once
// The full-screen view of an effect window: a window of its own with an
// OpenGL context that draws one TViewport3D straight into the window's back
// buffer, and hands the user's input to a ViewInput.
//
// Drawing straight into the window matters on machines without a graphics
// card: a QOpenGLWidget draws into a framebuffer of its own, which the
// top-level window then draws again over the whole screen, a full-screen
// textured pass on every frame that a software rasteriser pays for in full.
//
// Input: the view calls its ViewInput (set with setInput(), not owned; clear it
// before the listener goes) on the GUI thread, straight from Qt's event
// handlers:
//  - KeyDown(key, keyChar, modifiers) for every key press, auto-repeats included;
//    key is ViewKeyCode(Qt key): Esc arrives as 27.
//  - MouseDown / MouseUp with the button that changed, the buttons held after
//    the change, and the position in the viewport's pixels (origin top-left,
//    the units of TViewport3D::Width and Height). A double click arrives as
//    a second MouseDown.
//  - MouseMove with the held buttons, for every move.
//  - MouseWheel(delta): angleDelta().y(), 120 per notch, positive away from
//    the user.
//
// The view keeps its viewport's Width and Height equal to its own size in
// (device-independent) pixels; OpenGL draws at the device pixel size. It draws
// when it is exposed and after requestFrame(). Its first exposure after each
// showing puts up the viewport's background colour at once (also while
// frozen); the scene follows as the next frame. It needs a platform with OpenGL
// windows (xcb, wayland, windows, cocoa).
#include "platform/render/FramePhases.h"
#include "platform/render/FrameStats.h"
#include "platform/render/PauseMark.h"
#include "platform/render/QualityGovernor.h"
#include "platform/render/SceneRenderer.h"

#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QTimer>
#include <QWindow>

#include <cstdint>
#include <functional>
#include <memory>

class QOpenGLContext;
class QScreen;
class QWidget;
class QOpenGLFramebufferObject;
class QOpenGLTexture;
class QOpenGLTextureBlitter;

namespace orb {

struct ViewInput {
    virtual ~ViewInput() = default;
    virtual void KeyDown(int key, QChar keyChar, Qt::KeyboardModifiers modifiers)
    {
        (void)key, (void)keyChar, (void)modifiers;
    }
    virtual void MouseDown(Qt::MouseButton button, Qt::MouseButtons held, float x, float y)
    {
        (void)button, (void)held, (void)x, (void)y;
    }
    virtual void MouseUp(Qt::MouseButton button, Qt::MouseButtons held, float x, float y)
    {
        (void)button, (void)held, (void)x, (void)y;
    }
    virtual void MouseMove(Qt::MouseButtons held, float x, float y) { (void)held, (void)x, (void)y; }
    virtual void MouseWheel(int delta) { (void)delta; }
};

// The key code a ViewInput receives for a Qt key: Esc 27, Return and Enter 13,
// Backspace 8, Tab 9; any other key keeps its Qt code (letters are their upper
// case character, digits their character).
int ViewKeyCode(int qtKey);

class EffectView : public QWindow {
    Q_OBJECT
public:
    explicit EffectView(QScreen *screen = nullptr);
    ~EffectView() override;

    // The viewport shown (not owned; the view forgets it when it is destroyed).
    void setViewport(TViewport3D *viewport);
    TViewport3D *viewport() const { return m_viewport.get(); }

    void setInput(ViewInput *input) { m_input = input; }
    ViewInput *input() const { return m_input; }

    // A hidden view gives its platform window back, and with it what the
    // driver keeps for that window (a software rasteriser: a colour and a depth
    // buffer of the window's size in main memory, some 16 MB at 1920 x 1080).
    // Its OpenGL context and everything made in it go too; the next showing
    // makes them again, before the window is mapped. Nothing when shown.
    void releaseSurface();

    // The native window went from under the view: it was placed in another
    // program's window, and that program destroyed it, children and all. A
    // driver asked to draw into a window that no longer exists may write past
    // its own buffers, so from now on nothing is made current on it: the
    // context frees its objects current on an offscreen surface, then goes.
    // The view draws nothing from then on.
    void nativeWindowLost();
    bool nativeWindowIsLost() const { return m_nativeWindowLost; }
    // Asked before anything is made current on the native window, when set:
    // false means the window is gone (nativeWindowLost() follows). For a view
    // placed in another program's window, which may go at any moment.
    void setNativeWindowCheck(std::function<bool()> exists) { m_nativeWindowExists = std::move(exists); }

    // Asks for a frame: requests are coalesced, and the frame is drawn as soon
    // as the event loop gets to it.
    void requestFrame();

    // While frozen() is true the view keeps showing the frame it drew last
    // instead of drawing the live scene, which may be half built meanwhile.
    // A view with no frame yet draws anyway.
    void setFrozenWhile(std::function<bool()> frozen) { m_frozen = std::move(frozen); }

    // A line of text over the scene, in the view's pixels, on a transparent
    // ground. It is drawn once into a texture and laid over every frame.
    void showLabel(const QString &text, const QRect &geometry, const QFont &font, const QColor &color,
                   Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
    void hideLabel();
    bool labelShown() const { return m_labelShown; }
    QString labelText() const { return m_labelText; }

    // The pause mark (PauseMark) in the top-right corner over the scene:
    // shown whole at once, then faded on wall time (the mark clock), the view
    // drawing itself again while it fades, whatever the program clock does.
    // hidePauseMark() takes it off at once.
    void showPauseMark();
    void hidePauseMark();
    double pauseMarkOpacity() const { return m_pauseMark.opacity(m_markClock()); }
    // Wall milliseconds for the fade (steady unless set; tests give their own).
    void setMarkClock(std::function<qint64()> ms) { m_markClock = std::move(ms); }
    // What the fade's timer calls every MarkFadeStepMs while the mark is up;
    // tests call it by hand.
    void stepPauseMark();
    static constexpr int MarkFadeStepMs = 40;

    // Draws a frame now and gives it back as it went to the screen. Null
    // while frozen (nothing is drawn then), or without OpenGL.
    QImage grabFramebuffer();
    QOpenGLContext *context() const { return m_context; }
    // Whether the view holds anything of OpenGL: a context, shaders, textures,
    // framebuffers. One that was never shown, or was given back hidden
    // (releaseSurface()), holds none.
    bool holdsGraphics() const;

    // Of the renderer that draws this view (zeros before the first paint).
    const RenderStats &renderStats() const { return m_renderer.stats(); }

    // Quality. Fixed at full quality (4 samples, 16x anisotropic filtering, the
    // window's resolution) unless adaptive: then a QualityGovernor lowers and
    // raises it one step at a time from the view's own frame intervals, on the
    // ladder of a software rasteriser when the context has one. Multisampling
    // and a lower resolution draw into a framebuffer of their own, scaled up
    // to the window when its resolution is lower.
    void setAdaptiveQuality(bool on);
    bool adaptiveQuality() const { return m_adaptive; }
    const QualityGovernor &governor() const { return m_governor; }
    void setQualityStep(int step) { m_governor.setStep(step); }
    RenderQuality quality() const { return m_governor.quality(); }

    // The program clock's total of holds (ms), so intervals a hold stretched
    // are told apart; absent, no interval counts as held.
    void setHoldsTotal(std::function<double()> holdsTotal) { m_holdsTotal = std::move(holdsTotal); }
    // Called after every frame drawn, with the wall time (ns, steady) and the
    // holds total at that moment; lastFramePhases() has the frame's phases then.
    void setFrameShown(std::function<void(std::int64_t nowNs, double holdsTotalMs)> shown)
    {
        m_frameShown = std::move(shown);
    }

    // Phases (FramePhases). The view times its own frame's list, upload, draw
    // and swap; the program clock's steps run elsewhere and are told with
    // noteTick(), which adds to the tick of the next frame shown.
    void noteTick(double ms) { m_pendingTickMs += ms; }
    // The phases of the frame shown last.
    const FramePhases &lastFramePhases() const { return m_lastPhases; }
    // Where the phases are read from (steady wall time unless set).
    void setPhaseClock(PhaseClock clock) { m_watch.setClock(std::move(clock)); }
    // Waits for the rasteriser to finish the frame before the swap, so that
    // the draw phase holds the rasterisation and the swap phase the
    // presentation alone. Off by default: on a graphics card the wait stalls
    // the pipeline; a software rasteriser does the same work either way.
    void setFinishBeforeSwap(bool on) { m_finishBeforeSwap = on; }
    bool finishBeforeSwap() const { return m_finishBeforeSwap; }

protected:
    bool event(QEvent *event) override;
    void exposeEvent(QExposeEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    // A hidden view gives its textures back; showing it uploads them again.
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QSize pixelSize() const;
    void syncViewportSize();
    bool makeCurrent();
    void releaseGL();
    // Frees every object made in the context, which is current.
    void freeGLObjects();
    // Before the window is mapped: the context and shaders are made and the
    // window's buffers allocated by a first clear.
    void readyBeforeMapping();
    // Clears the window's back buffer to the viewport's background colour.
    void clearToBackground(QSize pixels);
    // Draws a frame (or, frozen with a frame, nothing) and shows it; `grab`
    // gets the frame shown.
    void renderNow(QImage *grab = nullptr);
    // Draws the viewport at `quality` into the window's back buffer.
    void drawScene(TViewport3D &viewport, QSize pixels, const RenderQuality &quality);
    void drawLabel(QSize pixels);
    void drawPauseMark(QSize pixels);
    bool makeBlitter();
    // Shows the viewport's background colour (and the label) alone.
    void renderBackground();
    QImage readPixels(QSize pixels); // of the back buffer
    void noteFrame(const FramePhases &phases);
    // The governor climbs the ladder that fits the context (see QualityGovernor).
    void chooseSteps();

    ObjectRef<TViewport3D> m_viewport;
    ViewInput *m_input = nullptr;
    QOpenGLContext *m_context = nullptr; // a child of the view
    SceneRenderer m_renderer;
    std::function<bool()> m_frozen;
    bool m_hasFrame = false; // the screen shows a drawn frame
    std::function<bool()> m_nativeWindowExists;
    bool m_nativeWindowLost = false; // nativeWindowLost(): no drawing ever again
    bool m_framePending = false;     // a frame request is on its way
    bool m_firstExposure = false;    // shown, not yet exposed

    bool m_labelShown = false;
    QString m_labelText;
    QRect m_labelRect;
    QImage m_labelImage;                            // the label as drawn, at the device pixel size
    std::unique_ptr<QOpenGLTexture> m_labelTexture; // made and destroyed with the context current
    bool m_labelChanged = false;                    // m_labelTexture shows an older label
    std::unique_ptr<QOpenGLTextureBlitter> m_blitter;

    PauseMark m_pauseMark;
    std::function<qint64()> m_markClock;
    QTimer m_markTimer;                            // while the mark fades
    double m_markOpacityDrawn = 0;                 // as the screen shows it
    QImage m_markImage;                            // at the device pixel ratio it was made for
    std::unique_ptr<QOpenGLTexture> m_markTexture; // made and destroyed with the context current

    bool m_adaptive = false;
    QualityGovernor m_governor;
    std::unique_ptr<QOpenGLFramebufferObject> m_target; // below full quality
    std::function<double()> m_holdsTotal;
    std::function<void(std::int64_t, double)> m_frameShown;
    QElapsedTimer m_wall;
    FrameIntervals m_intervals;
    PhaseStopwatch m_watch;
    double m_pendingTickMs = 0; // the clock's steps since the frame shown last
    FramePhases m_lastPhases;
    bool m_finishBeforeSwap = false;
};

// Shows `view` full screen on the screen `reference` is on, or on the primary
// screen when reference is null or not yet on a screen.
void ShowFullScreenOn(QWindow *view, QWidget *reference);

} // namespace orb
