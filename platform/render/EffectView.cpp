#include "platform/render/EffectView.h"

#include "platform/scene/Keys.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLTexture>
#include <QOpenGLTextureBlitter>
#include <QPainter>
#include <QScreen>
#include <QSurfaceFormat>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace orb {

int ViewKeyCode(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Escape: return vkEscape;
    case Qt::Key_Return:
    case Qt::Key_Enter: return vkReturn;
    case Qt::Key_Backspace: return vkBack;
    case Qt::Key_Tab: return vkTab;
    default: return qtKey;
    }
}

namespace {

// Texture bytes a frame uploads at most: a 1920 x 1080 photo over three frames.
// On Mesa's llvmpipe 4 MB take about 2 ms.
constexpr std::size_t kUploadBytesPerFrame = std::size_t(4) << 20;

// Large new pictures made whole on an upload thread (TextureCache); the
// drawing holds the cache's lockAgainstUploads() meanwhile.
constexpr bool kBackgroundUploads = true;

// Posted to the view by requestFrame(); at most one is on its way.
const QEvent::Type FrameRequestEvent = QEvent::Type(QEvent::registerEventType());

} // namespace

EffectView::EffectView(QScreen *screen) : QWindow(screen)
{
    setSurfaceType(QSurface::OpenGLSurface);
    // The window's own framebuffer is plain: multisampling (clean edges on
    // tilted photos) and lower resolutions draw into a framebuffer of their
    // own, so the quality can change while the window is shown.
    QSurfaceFormat f = SceneSurfaceFormat(0);
    f.setAlphaBufferSize(-1); // an on-screen window stays opaque
    setFormat(f);
    m_wall.start();
    m_renderer.setStopwatch(&m_watch);
    m_markClock = [this] { return m_wall.elapsed(); };
    m_markTimer.setInterval(MarkFadeStepMs);
    connect(&m_markTimer, &QTimer::timeout, this, &EffectView::stepPauseMark);
}

EffectView::~EffectView()
{
    // The platform window still exists here (QWindow's destructor destroys it
    // after this one has run), unless it was given back while hidden: the
    // context is made current on a new one, never mapped, to free its objects.
    if (m_nativeWindowLost)
        return; // its context went with it
    if (m_context && !handle())
        create();
    releaseGL();
}

void EffectView::setViewport(TViewport3D *viewport)
{
    m_viewport = viewport;
    syncViewportSize();
    requestFrame();
}

QSize EffectView::pixelSize() const
{
    const qreal dpr = devicePixelRatio();
    return QSize(int(std::lround(width() * dpr)), int(std::lround(height() * dpr)));
}

void EffectView::syncViewportSize()
{
    if (TViewport3D *v = m_viewport.get()) {
        v->Width = float(width());
        v->Height = float(height());
    }
}

bool EffectView::makeCurrent()
{
    if (!handle() || m_nativeWindowLost)
        return false; // no platform window (never shown, destroyed, or lost)
    if (m_nativeWindowExists && !m_nativeWindowExists()) {
        nativeWindowLost();
        return false;
    }
    if (!m_context) {
        m_context = new QOpenGLContext(this);
        m_context->setFormat(requestedFormat());
        if (!m_context->create()) {
            qWarning("EffectView: could not create an OpenGL context");
            delete m_context;
            m_context = nullptr;
            return false;
        }
    }
    if (!m_context->makeCurrent(this))
        return false;
    if (!m_renderer.isInitialized() && m_renderer.initialize()) {
        chooseSteps();
        // A new photo is uploaded over a few frames rather than in one, and a
        // large one is made whole on a thread of its own.
        m_renderer.textureCache().setUploadBudget(kUploadBytesPerFrame);
        m_renderer.textureCache().setBackgroundUploads(kBackgroundUploads);
    }
    return true;
}

void EffectView::chooseSteps()
{
    const std::vector<RenderQuality> &steps =
        m_adaptive && m_renderer.softwareRenderer() ? QualityGovernor::SoftwareSteps() : QualityGovernor::Steps();
    if (&m_governor.steps() != &steps)
        m_governor.setSteps(steps);
}

void EffectView::releaseGL()
{
    if (!m_context || !handle() || m_nativeWindowLost || !m_context->makeCurrent(this))
        return;
    freeGLObjects();
    m_context->doneCurrent();
}

void EffectView::freeGLObjects()
{
    // The textures first: that ends the upload thread, which may not use the
    // driver while this thread does.
    m_renderer.releaseTextures();
    m_target.reset();
    m_labelTexture.reset();
    m_markTexture.reset();
    if (m_blitter)
        m_blitter->destroy();
    m_blitter.reset();
    m_renderer.releaseGL();
}

void EffectView::nativeWindowLost()
{
    if (m_nativeWindowLost)
        return;
    m_nativeWindowLost = true;
    m_hasFrame = false;
    if (m_context) {
        QOffscreenSurface scratch(screen());
        scratch.setFormat(m_context->format());
        scratch.create();
        if (scratch.isValid() && m_context->makeCurrent(&scratch)) {
            freeGLObjects();
            m_context->doneCurrent();
        }
        // Objects the context could not free die with it.
        delete m_context;
        m_context = nullptr;
    }
}

bool EffectView::holdsGraphics() const
{
    return m_context || m_renderer.isInitialized() || m_target || m_labelTexture || m_markTexture || m_blitter;
}

void EffectView::releaseSurface()
{
    if (isVisible() || !handle())
        return;
    // Everything of OpenGL goes, the context last: a software rasteriser keeps
    // the buffers of every window a context was current on for as long as
    // that context lives. The next showing makes them all again.
    releaseGL();
    delete m_context;
    m_context = nullptr;
    destroy();
}

void EffectView::setAdaptiveQuality(bool on)
{
    m_adaptive = on;
    chooseSteps();
    if (!on)
        m_governor.setStep(0);
    m_governor.restart();
}

void EffectView::requestFrame()
{
    if (m_framePending)
        return;
    m_framePending = true;
    // A posted event of our own rather than requestUpdate(): that one waits
    // for a timer of several milliseconds when the platform has no vertical
    // sync to offer, which a slow machine can least afford on every frame.
    QCoreApplication::postEvent(this, new QEvent(FrameRequestEvent));
}

bool EffectView::event(QEvent *event)
{
    if (event->type() == FrameRequestEvent || event->type() == QEvent::UpdateRequest) {
        m_framePending = false;
        if (isExposed())
            renderNow();
        return true;
    }
    return QWindow::event(event);
}

void EffectView::exposeEvent(QExposeEvent *)
{
    if (!isExposed())
        return;
    const bool frozen = m_frozen && m_frozen();
    if (m_firstExposure) {
        // Just mapped: the screen shows nothing of ours yet (black on many
        // systems). The background colour goes up at once; the scene, whose
        // first frame uploads every photo, follows as the next frame, or
        // after the hold when a handler is still building it.
        m_firstExposure = false;
        renderBackground();
        if (!frozen)
            requestFrame();
        return;
    }
    // Uncovered: draw again, unless frozen (the frame after the hold follows).
    m_hasFrame = false;
    if (!frozen)
        renderNow();
}

void EffectView::readyBeforeMapping()
{
    if (!handle() || !makeCurrent())
        return;
    // The upload thread's context is made now too (hiding ended it).
    m_renderer.textureCache().setBackgroundUploads(kBackgroundUploads);
    const std::unique_lock<std::mutex> uploads = m_renderer.textureCache().lockAgainstUploads();
    // The first drawing into the window's buffer allocates it: done here,
    // before the window is on the screen.
    clearToBackground(pixelSize());
    m_context->functions()->glFinish();
    m_context->doneCurrent();
}

void EffectView::clearToBackground(QSize pixels)
{
    const TAlphaColor bg = m_viewport.get() ? m_viewport.get()->Color : TAlphaColor(0xFF000000);
    QOpenGLFunctions *f = m_context->functions();
    f->glBindFramebuffer(GL_FRAMEBUFFER, m_context->defaultFramebufferObject());
    f->glViewport(0, 0, pixels.width(), pixels.height());
    f->glDisable(GL_SCISSOR_TEST);
    f->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const float a = float((bg >> 24) & 0xFF) / 255.0f; // premultiplied, as the renderer clears
    f->glClearColor(float((bg >> 16) & 0xFF) / 255.0f * a, float((bg >> 8) & 0xFF) / 255.0f * a,
                    float(bg & 0xFF) / 255.0f * a, a);
    f->glStencilMask(0xFF);
    f->glClearStencil(0);
    f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT); // whole words (see SceneRenderer)
}

void EffectView::renderBackground()
{
    if (!makeCurrent())
        return;
    const std::unique_lock<std::mutex> uploads = m_renderer.textureCache().lockAgainstUploads();
    const QSize pixels = pixelSize();
    clearToBackground(pixels);
    drawLabel(pixels);
    m_context->swapBuffers(this);
    m_hasFrame = true;
}

void EffectView::resizeEvent(QResizeEvent *event)
{
    QWindow::resizeEvent(event);
    m_hasFrame = false;
    syncViewportSize();
    if (isExposed())
        requestFrame();
}

void EffectView::renderNow(QImage *grab)
{
    m_watch.start();
    if (!makeCurrent())
        return;
    const std::unique_lock<std::mutex> uploads = m_renderer.textureCache().lockAgainstUploads();
    const QSize pixels = pixelSize();
    if (m_hasFrame && m_frozen && m_frozen())
        return; // the screen keeps the last frame
    m_hasFrame = true;
    QOpenGLFunctions *f = m_context->functions();
    f->glBindFramebuffer(GL_FRAMEBUFFER, m_context->defaultFramebufferObject());
    if (TViewport3D *v = m_viewport.get()) {
        syncViewportSize();
        drawScene(*v, pixels, m_governor.quality());
    } else {
        clearToBackground(pixels); // nothing to show: black
    }
    drawLabel(pixels);
    drawPauseMark(pixels);
    if (grab)
        *grab = readPixels(pixels);
    if (m_finishBeforeSwap)
        f->glFinish();
    m_watch.lap(FramePhase::Draw);
    m_context->swapBuffers(this);
    m_watch.lap(FramePhase::Swap);
    const FramePhases phases = m_watch.take();
    if (m_viewport.get())
        noteFrame(phases);
}

QImage EffectView::grabFramebuffer()
{
    QImage frame;
    renderNow(&frame);
    return frame;
}

QImage EffectView::readPixels(QSize pixels)
{
    QOpenGLExtraFunctions *f = m_context->extraFunctions();
    QImage image(pixels, QImage::Format_RGBA8888);
    f->glBindFramebuffer(GL_READ_FRAMEBUFFER, m_context->defaultFramebufferObject());
    f->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    f->glReadPixels(0, 0, pixels.width(), pixels.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    return image.mirrored().convertToFormat(QImage::Format_RGB32);
}

void EffectView::drawScene(TViewport3D &viewport, QSize pixels, const RenderQuality &quality)
{
    m_renderer.setAnisotropy(quality.anisotropy);
    m_renderer.setTrilinear(quality.trilinear);
    m_renderer.setSmoothEdges(quality.smoothEdges && quality.samples < 2);
    const QSize inner = quality.scale < 1 ? QSize(std::max(1, int(std::lround(pixels.width() * quality.scale))),
                                                  std::max(1, int(std::lround(pixels.height() * quality.scale))))
                                          : pixels;
    const GLuint window = m_context->defaultFramebufferObject();
    if (quality.samples < 2 && inner == pixels) {
        m_target.reset();
        m_renderer.render(viewport, pixels); // straight into the window's back buffer
        return;
    }
    const int samples = quality.samples < 2 ? 0 : quality.samples;
    if (!m_target || m_target->size() != inner || m_target->format().samples() != samples) {
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        format.setSamples(samples);
        m_target = std::make_unique<QOpenGLFramebufferObject>(inner, format);
    }
    QOpenGLExtraFunctions *f = m_context->extraFunctions();
    if (!m_target->isValid() || !m_target->bind()) {
        m_target.reset();
        f->glBindFramebuffer(GL_FRAMEBUFFER, window);
        m_renderer.render(viewport, pixels);
        return;
    }
    m_renderer.render(viewport, inner);
    f->glBindFramebuffer(GL_READ_FRAMEBUFFER, m_target->handle());
    f->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, window);
    f->glBlitFramebuffer(0, 0, inner.width(), inner.height(), 0, 0, pixels.width(), pixels.height(),
                         GL_COLOR_BUFFER_BIT, inner == pixels ? GL_NEAREST : GL_LINEAR);
    f->glBindFramebuffer(GL_FRAMEBUFFER, window);
}

bool EffectView::makeBlitter()
{
    if (!m_blitter) {
        m_blitter = std::make_unique<QOpenGLTextureBlitter>();
        if (!m_blitter->create()) {
            m_blitter.reset();
            return false;
        }
    }
    return true;
}

void EffectView::drawLabel(QSize pixels)
{
    if (!m_labelShown || m_labelRect.isEmpty())
        return;
    if (!makeBlitter())
        return;
    if (m_labelChanged) {
        m_labelTexture.reset();
        m_labelChanged = false;
    }
    if (!m_labelTexture) {
        m_labelTexture = std::make_unique<QOpenGLTexture>(m_labelImage, QOpenGLTexture::DontGenerateMipMaps);
        m_labelTexture->setMinMagFilters(QOpenGLTexture::Linear, QOpenGLTexture::Linear);
    }
    QOpenGLFunctions *f = m_context->functions();
    f->glViewport(0, 0, pixels.width(), pixels.height());
    f->glDisable(GL_DEPTH_TEST);
    f->glDisable(GL_CULL_FACE);
    f->glEnable(GL_BLEND);
    f->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const qreal dpr = devicePixelRatio();
    const QRect target(QPoint(int(std::lround(m_labelRect.x() * dpr)), int(std::lround(m_labelRect.y() * dpr))),
                       m_labelImage.size());
    m_blitter->bind();
    m_blitter->blit(m_labelTexture->textureId(),
                    QOpenGLTextureBlitter::targetTransform(QRectF(target), QRect(QPoint(0, 0), pixels)),
                    QOpenGLTextureBlitter::OriginTopLeft);
    m_blitter->release();
    f->glDisable(GL_BLEND);
}

void EffectView::noteFrame(const FramePhases &phases)
{
    m_lastPhases = phases;
    m_lastPhases[FramePhase::Tick] += m_pendingTickMs;
    m_pendingTickMs = 0;
    const std::int64_t now = m_wall.nsecsElapsed();
    const double holds = m_holdsTotal ? m_holdsTotal() : 0.0;
    // An interval a hold stretched is not the drawing's doing.
    const std::optional<FrameInterval> interval = m_intervals.frame(now, holds);
    if (interval && m_adaptive && !interval->held())
        m_governor.frame(interval->ms);
    if (m_frameShown)
        m_frameShown(now, holds);
}

void EffectView::showEvent(QShowEvent *event)
{
    QWindow::showEvent(event);
    m_intervals.restart(); // the time it was hidden is no frame interval
    m_pendingTickMs = 0;
    m_governor.restart();
    m_firstExposure = true;
    // The window is not on the screen yet: the context, the shaders and the
    // window's buffers are made now, so the first exposure only has to clear.
    readyBeforeMapping();
}

void EffectView::hideEvent(QHideEvent *event)
{
    QWindow::hideEvent(event);
    m_hasFrame = false; // shown again, it draws the scene as it is then
    if (m_renderer.isInitialized() && makeCurrent()) {
        m_renderer.releaseTextures(); // first: it ends the upload thread
        m_target.reset();
        m_context->doneCurrent();
    }
}

// ---- input ------------------------------------------------------------------

void EffectView::keyPressEvent(QKeyEvent *event)
{
    if (!m_input) {
        QWindow::keyPressEvent(event);
        return;
    }
    const QString text = event->text();
    m_input->KeyDown(ViewKeyCode(event->key()), text.isEmpty() ? QChar() : text.front(), event->modifiers());
}

void EffectView::mousePressEvent(QMouseEvent *event)
{
    if (m_input) {
        const QPointF p = event->position();
        m_input->MouseDown(event->button(), event->buttons(), float(p.x()), float(p.y()));
    }
}

void EffectView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_input) {
        const QPointF p = event->position();
        m_input->MouseUp(event->button(), event->buttons(), float(p.x()), float(p.y()));
    }
}

void EffectView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_input) {
        const QPointF p = event->position();
        m_input->MouseMove(event->buttons(), float(p.x()), float(p.y()));
    }
}

void EffectView::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (m_input && delta != 0)
        m_input->MouseWheel(delta);
    event->accept();
}

// ---- pause mark -------------------------------------------------------------

void EffectView::showPauseMark()
{
    m_pauseMark.show(m_markClock());
    m_markTimer.start();
    requestFrame();
}

void EffectView::hidePauseMark()
{
    m_markTimer.stop();
    m_pauseMark.hide();
    if (m_markOpacityDrawn > 0)
        requestFrame();
}

void EffectView::stepPauseMark()
{
    const qint64 now = m_markClock();
    if (!m_pauseMark.changing(now))
        m_markTimer.stop();
    if (m_pauseMark.opacity(now) != m_markOpacityDrawn)
        requestFrame();
}

void EffectView::drawPauseMark(QSize pixels)
{
    const double opacity = m_pauseMark.opacity(m_markClock());
    m_markOpacityDrawn = opacity;
    if (opacity <= 0 || !makeBlitter())
        return;
    const qreal dpr = devicePixelRatio();
    if (m_markImage.isNull() || m_markImage.devicePixelRatio() != dpr) {
        m_markImage = PauseMark::picture(dpr);
        m_markImage.setDevicePixelRatio(dpr);
        m_markTexture.reset();
    }
    if (!m_markTexture) {
        m_markTexture = std::make_unique<QOpenGLTexture>(m_markImage, QOpenGLTexture::DontGenerateMipMaps);
        m_markTexture->setMinMagFilters(QOpenGLTexture::Linear, QOpenGLTexture::Linear);
    }
    QOpenGLFunctions *f = m_context->functions();
    f->glViewport(0, 0, pixels.width(), pixels.height());
    f->glDisable(GL_DEPTH_TEST);
    f->glDisable(GL_CULL_FACE);
    f->glEnable(GL_BLEND);
    // The picture is premultiplied, and the blitter's opacity scales all four
    // channels.
    f->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    m_blitter->bind();
    m_blitter->setOpacity(float(opacity));
    m_blitter->blit(
        m_markTexture->textureId(),
        QOpenGLTextureBlitter::targetTransform(QRectF(PauseMark::place(pixels, dpr)), QRect(QPoint(0, 0), pixels)),
        QOpenGLTextureBlitter::OriginTopLeft);
    m_blitter->setOpacity(1);
    m_blitter->release();
    f->glDisable(GL_BLEND);
}

// ---- label ------------------------------------------------------------------

void EffectView::showLabel(const QString &text, const QRect &geometry, const QFont &font, const QColor &color,
                           Qt::Alignment alignment)
{
    const qreal dpr = devicePixelRatio();
    QImage image(QSize(std::max(1, int(std::lround(geometry.width() * dpr))),
                       std::max(1, int(std::lround(geometry.height() * dpr)))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setFont(font);
        p.setPen(color);
        p.drawText(QRectF(0, 0, geometry.width(), geometry.height()), int(alignment), text);
    }
    m_labelImage = image;
    m_labelText = text;
    m_labelRect = geometry;
    m_labelShown = true;
    // The old texture goes at the next frame, where the context is current:
    // a texture destroyed without it stays behind in the driver.
    m_labelChanged = true;
    requestFrame();
}

void EffectView::hideLabel()
{
    if (!m_labelShown)
        return;
    m_labelShown = false;
    requestFrame();
}

// ---- full screen ------------------------------------------------------------

void ShowFullScreenOn(QWindow *view, QWidget *reference)
{
    if (!view)
        return;
    QScreen *screen = reference ? reference->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        // Place the window on the screen first: showFullScreen() fills the
        // screen the window is on.
        view->setScreen(screen);
        view->setGeometry(screen->geometry());
    }
    view->showFullScreen();
}

} // namespace orb
