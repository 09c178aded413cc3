#include "platform/render/EffectView.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QScreen>
#include <QSurfaceFormat>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace orb {

int ViewKeyCode(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Escape: return 27;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    default: return qtKey;
    }
}

EffectView::EffectView(QWidget *parent) : QOpenGLWidget(parent)
{
    // The window's own framebuffer is plain: multisampling (clean edges on
    // tilted photos) and lower resolutions draw into a framebuffer of their
    // own, so the quality can change while the window is shown.
    QSurfaceFormat f = SceneSurfaceFormat(0);
    f.setAlphaBufferSize(-1); // an on-screen window stays opaque
    setFormat(f);
    m_wall.start();
    // The framebuffer keeps its frame between paints, so a frozen view can
    // show it again without drawing.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

EffectView::~EffectView()
{
    // QOpenGLWidget's destructor destroys the context after this one has run:
    // by then this object is no EffectView any more, so the context must not
    // call back into it. The GL resources go now, with the context current.
    if (QOpenGLContext *ctx = context())
        disconnect(ctx, &QOpenGLContext::aboutToBeDestroyed, this, &EffectView::releaseGL);
    releaseGL();
}

void EffectView::setViewport(TViewport3D *viewport)
{
    m_viewport = viewport;
    syncViewportSize();
    update();
}

void EffectView::syncViewportSize()
{
    if (TViewport3D *v = m_viewport.get()) {
        v->Width = float(width());
        v->Height = float(height());
    }
}

void EffectView::releaseGL()
{
    if (!m_renderer.isInitialized() || !context())
        return;
    makeCurrent();
    m_target.reset();
    m_renderer.releaseGL();
    doneCurrent();
}

void EffectView::setAdaptiveQuality(bool on)
{
    m_adaptive = on;
    if (!on)
        m_governor.setStep(0);
    m_governor.restart();
}

void EffectView::initializeGL()
{
    // A new context (the widget moved to another window, say) starts clean.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &EffectView::releaseGL, Qt::UniqueConnection);
    m_renderer.initialize();
}

void EffectView::resizeGL(int, int)
{
    m_hasFrame = false; // a new framebuffer
    syncViewportSize();
}

void EffectView::resizeEvent(QResizeEvent *event)
{
    QOpenGLWidget::resizeEvent(event);
    syncViewportSize();
}

void EffectView::paintGL()
{
    if (m_hasFrame && m_frozen && m_frozen())
        return; // the last frame stays in the framebuffer
    m_hasFrame = true;
    const qreal dpr = devicePixelRatioF();
    const QSize pixels(int(std::lround(width() * dpr)), int(std::lround(height() * dpr)));
    if (TViewport3D *v = m_viewport.get()) {
        syncViewportSize();
        drawScene(*v, pixels, m_governor.quality());
        noteFrame();
    } else {
        // Nothing to show: black.
        QOpenGLFunctions *f = context()->functions();
        f->glClearColor(0, 0, 0, 1);
        f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
}

void EffectView::drawScene(TViewport3D &viewport, QSize pixels, const RenderQuality &quality)
{
    m_renderer.setAnisotropy(quality.anisotropy);
    const QSize inner = quality.scale < 1
                            ? QSize(std::max(1, int(std::lround(pixels.width() * quality.scale))),
                                    std::max(1, int(std::lround(pixels.height() * quality.scale))))
                            : pixels;
    if (quality.samples < 2 && inner == pixels) {
        m_target.reset();
        m_renderer.render(viewport, pixels); // straight into the window's framebuffer
        return;
    }
    const int samples = quality.samples < 2 ? 0 : quality.samples;
    if (!m_target || m_target->size() != inner || m_target->format().samples() != samples) {
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        format.setSamples(samples);
        m_target = std::make_unique<QOpenGLFramebufferObject>(inner, format);
    }
    QOpenGLExtraFunctions *f = context()->extraFunctions();
    if (!m_target->isValid() || !m_target->bind()) {
        m_target.reset();
        f->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
        m_renderer.render(viewport, pixels);
        return;
    }
    m_renderer.render(viewport, inner);
    f->glBindFramebuffer(GL_READ_FRAMEBUFFER, m_target->handle());
    f->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, defaultFramebufferObject());
    f->glBlitFramebuffer(0, 0, inner.width(), inner.height(), 0, 0, pixels.width(), pixels.height(),
                         GL_COLOR_BUFFER_BIT, inner == pixels ? GL_NEAREST : GL_LINEAR);
    f->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
}

void EffectView::noteFrame()
{
    const std::int64_t now = m_wall.nsecsElapsed();
    const double holds = m_holdsTotal ? m_holdsTotal() : 0.0;
    if (m_lastFrameNs >= 0 && m_adaptive && holds == m_lastHolds)
        m_governor.frame(double(now - m_lastFrameNs) / 1e6);
    m_lastFrameNs = now;
    m_lastHolds = holds;
    if (m_frameShown)
        m_frameShown(now, holds);
}

void EffectView::showEvent(QShowEvent *event)
{
    QOpenGLWidget::showEvent(event);
    m_lastFrameNs = -1; // the time it was hidden is no frame interval
    m_governor.restart();
}

void EffectView::hideEvent(QHideEvent *event)
{
    QOpenGLWidget::hideEvent(event);
    m_hasFrame = false; // shown again, it draws the scene as it is then
    if (m_renderer.isInitialized() && context()) {
        makeCurrent();
        m_target.reset();
        m_renderer.releaseTextures();
        doneCurrent();
    }
}

// ---- input ------------------------------------------------------------------

void EffectView::keyPressEvent(QKeyEvent *event)
{
    if (!m_input) {
        QOpenGLWidget::keyPressEvent(event);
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

// ---- label ------------------------------------------------------------------

QLabel *EffectView::label()
{
    if (!m_label) {
        m_label = new QLabel(this);
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents); // clicks reach the scene
        m_label->setAutoFillBackground(false);
        m_label->hide();
    }
    return m_label;
}

void EffectView::showLabel(const QString &text, const QRect &geometry, const QFont &font, const QColor &color,
                           Qt::Alignment alignment)
{
    QLabel *l = label();
    l->setText(text);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    l->setAlignment(alignment);
    l->setGeometry(geometry);
    l->show();
    l->raise();
}

void EffectView::hideLabel()
{
    if (m_label)
        m_label->hide();
}

// ---- full screen ------------------------------------------------------------

void ShowFullScreenOn(QWidget *view, QWidget *reference)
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
