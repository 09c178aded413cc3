#pragma once
// Rendering a viewport without a window, for tests and tools.
//
// Needs a QGuiApplication (or QApplication) and a platform that gives OpenGL
// contexts to offscreen surfaces:
//  - xcb on an X server (under Xvfb with Mesa's llvmpipe: what test.sh does,
//    `xvfb-run -a -s "-screen 0 1920x1080x24"` with QT_QPA_PLATFORM=xcb);
//  - QT_QPA_PLATFORM=offscreen also gets a context here (Qt 6.4 + Mesa 22.3),
//    but only while DISPLAY names a running X server: that plugin makes its
//    contexts with GLX. With no X server at all it has no OpenGL and
//    isValid() is false.
// Everything runs on the GUI thread.
//
// One OpenGL context is made per OffscreenRenderer and kept for its life; the
// framebuffers are remade only when the size changes, and textures follow the
// SceneRenderer's cache rules, so rendering a frame every few seconds for hours
// holds a steady amount of memory.
#include "platform/render/PixelBufferRing.h"
#include "platform/render/QualityGovernor.h"
#include "platform/render/SceneRenderer.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

namespace orb {

class OffscreenRenderer {
public:
    // Makes the context (3.3 core, 24-bit depth). Frames are multisampled with
    // `samples` per pixel when the framebuffer takes it (below 2: not at all).
    // Check isValid().
    explicit OffscreenRenderer(int samples = 4);
    ~OffscreenRenderer();
    OffscreenRenderer(const OffscreenRenderer &) = delete;
    OffscreenRenderer &operator=(const OffscreenRenderer &) = delete;

    bool isValid() const;
    // Why isValid() is false.
    QString errorString() const { return m_error; }

    // Draws one frame of the viewport at size pixels and waits until OpenGL has
    // finished it. Sets viewport.Width and Height to the size first, as a view
    // of that size would. False when there is no context or no framebuffer.
    bool draw(TViewport3D &viewport, QSize size);
    // draw(), then the frame as Format_RGBA8888_Premultiplied, row 0 at the top.
    // A null image when drawing failed.
    QImage render(TViewport3D &viewport, QSize size);

    // Frames in a stream (a video): draws like draw() without waiting for
    // OpenGL and starts reading the frame back into a pixel buffer, so the next
    // frame is drawn while this one is copied. Up to readbackDepth() frames may
    // wait; their pixels come out of takeFrame() in the order drawn. False when
    // drawing failed or readbackDepth() frames already wait.
    bool drawForReadback(TViewport3D &viewport, QSize size);
    // Waits for the oldest frame drawForReadback() started and hands its
    // pixels to use: RGBA, premultiplied, rows from the bottom up. False when
    // none waits.
    bool takeFrame(const PixelBufferRing::Use &use);
    int framesInReadback() const;
    int readbackDepth() const;

    // Gives every texture back now (frames far apart: none would be reused).
    void releaseTextures();

    // Samples per pixel of the frame (0 or 1: no multisampling).
    int samples() const;
    // Draws later frames at this quality: samples per pixel, smoothed edges
    // (without multisampling), filtering, and a resolution below the frame's,
    // scaled up to it.
    void setQuality(const RenderQuality &quality);
    const RenderStats &stats() const;
    // The renderer itself (texture retention, stats). Its GL calls need this
    // object's context, which draw() and render() make current.
    SceneRenderer &sceneRenderer();

private:
    // draw() without waiting for OpenGL to finish.
    bool drawUnfinished(TViewport3D &viewport, QSize size);

    struct Gl;
    std::unique_ptr<Gl> m_gl;
    QString m_error;
};

// Renders one frame of the viewport into an image of the given size with an
// OffscreenRenderer shared by the whole program: made on first use, released
// when the QGuiApplication goes. Same needs and result as
// OffscreenRenderer::render(); a null image when there is no OpenGL.
QImage RenderViewportToImage(TViewport3D &viewport, QSize size);
// That shared renderer (made on first use); nullptr without a QGuiApplication.
OffscreenRenderer *SharedOffscreenRenderer();

} // namespace orb
