#pragma once
// The one OpenGL context every EffectView draws with.
//
// A context of its own for each view costs every view its own copy of what
// the driver keeps per context and per window it was made current on: a
// software rasteriser keeps a colour and a depth buffer of the window's size
// (some 16 MB at 1920 x 1080) for as long as that context lives, even after
// the window itself is gone. One context for all of them holds the buffers of
// the windows that exist, and lets go of a destroyed window's buffers the
// next time it is made current (makeCurrentOffscreen() does it at once).
//
// It is made when a view first needs it and goes with the last view that
// holds it. All calls on the GUI thread.
#include <QSurfaceFormat>

#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QSurface;

namespace orb {

class ViewContext {
public:
    // The context the views alive share, made now when there is none (in
    // `format`, the views' own). Its context() is null when OpenGL failed.
    static std::shared_ptr<ViewContext> shared(const QSurfaceFormat &format);

    ~ViewContext();
    ViewContext(const ViewContext &) = delete;
    ViewContext &operator=(const ViewContext &) = delete;

    QOpenGLContext *context() const { return m_context.get(); }
    bool makeCurrent(QSurface *surface);
    // Current on a small surface of its own, with no window's buffers: where
    // a view without a window releases its objects.
    bool makeCurrentOffscreen();
    void doneCurrent();

private:
    explicit ViewContext(const QSurfaceFormat &format);

    std::unique_ptr<QOpenGLContext> m_context;
    std::unique_ptr<QOffscreenSurface> m_offscreen; // made when first needed
};

} // namespace orb
