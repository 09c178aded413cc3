/*
 * Draws a viewport into framebuffers of a private OpenGL context and brings the pixels back to
 * memory. drawUnfinished() does the drawing for both routes: render() waits and reads the frame at
 * once, while drawForReadback() queues a copy that takeFrame() collects later. A frame passes from
 * target to resolve when multisampled, and on to scaled when drawn below full size; frame() picks
 * the last of these in use. m_gl is set only once the constructor has succeeded, so null marks an
 * unusable renderer. One renderer is also kept for the whole program, made on demand.
 */
#include "platform/render/OffscreenRender.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace orb {

// Members are destroyed in reverse order, so the context goes after the renderer and the
// framebuffers, and the surface it is made current on outlives it.
struct OffscreenRenderer::Gl {
    QOffscreenSurface surface;
    QOpenGLContext context;
    SceneRenderer renderer;
    std::unique_ptr<QOpenGLFramebufferObject> target;  // drawn into (maybe multisampled)
    std::unique_ptr<QOpenGLFramebufferObject> resolve; // single-sampled copy when target is multisampled
    std::unique_ptr<QOpenGLFramebufferObject> scaled;  // the frame at full size, when drawn smaller
    PixelBufferRing readback;                          // frames on their way back (drawForReadback)
    QSize size;
    float scale = 1;
    int wantedSamples = 4;
    bool multisampleFailed = false;

    ~Gl()
    {
        // GL objects go while their context is current; the context goes last.
        if (context.isValid() && context.makeCurrent(&surface)) {
            renderer.releaseGL();
            readback.release();
            target.reset();
            resolve.reset();
            scaled.reset();
            context.doneCurrent();
        }
    }

    // The framebuffer holding the last frame at its full size.
    QOpenGLFramebufferObject *frame() const { return scaled ? scaled.get() : resolve ? resolve.get() : target.get(); }

    // Needs the context current. An unchanged size keeps the framebuffers, which is why
    // setQuality() drops target to force new ones; a failure leaves target null too, so the next
    // frame tries again.
    bool makeTargets(QSize wanted)
    {
        if (target && size == wanted)
            return true;
        target.reset();
        resolve.reset();
        size = wanted;
        if (wantedSamples >= 2 && !multisampleFailed) {
            QOpenGLFramebufferObjectFormat ms;
            ms.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
            ms.setInternalTextureFormat(GL_RGBA8);
            ms.setSamples(wantedSamples);
            target = std::make_unique<QOpenGLFramebufferObject>(wanted, ms);
            // A framebuffer can be valid and still have been granted no samples, so its actual
            // format is checked as well.
            if (!target->isValid() || target->format().samples() < 2) {
                target.reset();
                multisampleFailed = true; // no point asking again at the next size
            }
        }
        QOpenGLFramebufferObjectFormat plain;
        plain.setInternalTextureFormat(GL_RGBA8);
        // resolve only receives finished colour from a blit, so the depth buffer goes to whichever
        // framebuffer is drawn into.
        if (target) {
            resolve = std::make_unique<QOpenGLFramebufferObject>(wanted, plain);
        } else {
            plain.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
            target = std::make_unique<QOpenGLFramebufferObject>(wanted, plain);
        }
        if (!target->isValid() || (resolve && !resolve->isValid())) {
            target.reset();
            resolve.reset();
            return false;
        }
        return true;
    }
};

OffscreenRenderer::OffscreenRenderer(int samples)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_error = QStringLiteral("no QGuiApplication");
        return;
    }
    // Held locally until every step has worked: an early return destroys it and leaves m_gl null.
    auto gl = std::make_unique<Gl>();
    gl->wantedSamples = samples;
    const QSurfaceFormat format = SceneSurfaceFormat(0);
    gl->surface.setFormat(format);
    gl->surface.create();
    gl->context.setFormat(format);
    if (!gl->surface.isValid()) {
        m_error = QStringLiteral("no offscreen surface on platform %1").arg(QGuiApplication::platformName());
        return;
    }
    if (!gl->context.create()) {
        m_error = QStringLiteral("no OpenGL context on platform %1").arg(QGuiApplication::platformName());
        return;
    }
    const QSurfaceFormat got = gl->context.format();
    // create() may give another version than the one asked for, so the result is what counts. The
    // pair compares the major number first: 4.1 passes, 3.2 does not.
    if (got.renderableType() != QSurfaceFormat::OpenGL || got.version() < qMakePair(3, 3)) {
        m_error = QStringLiteral("OpenGL %1.%2 is below 3.3").arg(got.majorVersion()).arg(got.minorVersion());
        return;
    }
    if (!gl->context.makeCurrent(&gl->surface)) {
        m_error = QStringLiteral("cannot make the OpenGL context current");
        return;
    }
    const bool ready = gl->renderer.initialize();
    gl->context.doneCurrent();
    if (!ready) {
        m_error = QStringLiteral("shaders failed to build");
        return;
    }
    m_gl = std::move(gl);
}

OffscreenRenderer::~OffscreenRenderer() = default;

bool OffscreenRenderer::isValid() const
{
    return m_gl != nullptr;
}

bool OffscreenRenderer::draw(TViewport3D &viewport, QSize size)
{
    if (!drawUnfinished(viewport, size))
        return false;
    m_gl->context.functions()->glFinish();
    return true;
}

bool OffscreenRenderer::drawUnfinished(TViewport3D &viewport, QSize size)
{
    if (!m_gl || size.isEmpty())
        return false;
    // The context stays current after the return; render() and drawForReadback() rely on that when
    // they read the frame.
    if (!m_gl->context.makeCurrent(&m_gl->surface))
        return false;
    // Held until the function returns, so over the rendering and the blits.
    const std::unique_lock<std::mutex> uploads = m_gl->renderer.textureCache().lockAgainstUploads();
    // 1920x1080 at scale 0.5 is drawn at 960x540. The floor of 1 matters for tiny frames: 3 pixels
    // at 0.1 would round to 0.
    const QSize inner = m_gl->scale < 1 ? QSize(std::max(1, int(std::lround(size.width() * m_gl->scale))),
                                                std::max(1, int(std::lround(size.height() * m_gl->scale))))
                                        : size;
    if (!m_gl->makeTargets(inner))
        return false;
    // The viewport is told the full size even when fewer pixels are drawn; only the renderer gets
    // the inner size.
    viewport.Width = float(size.width());
    viewport.Height = float(size.height());
    m_gl->target->bind();
    m_gl->renderer.render(viewport, inner);
    // Must come before the scaling below: OpenGL does not allow a blit from a multisampled
    // framebuffer to change the size, nor glReadPixels to read one.
    if (m_gl->resolve)
        QOpenGLFramebufferObject::blitFramebuffer(m_gl->resolve.get(), m_gl->target.get());
    if (inner != size) {
        if (!m_gl->scaled || m_gl->scaled->size() != size) {
            QOpenGLFramebufferObjectFormat plain;
            plain.setInternalTextureFormat(GL_RGBA8);
            m_gl->scaled = std::make_unique<QOpenGLFramebufferObject>(size, plain);
        }
        QOpenGLFramebufferObject *drawn = m_gl->resolve ? m_gl->resolve.get() : m_gl->target.get();
        QOpenGLFramebufferObject::blitFramebuffer(m_gl->scaled.get(), QRect(QPoint(), size), drawn,
                                                  QRect(QPoint(), inner), GL_COLOR_BUFFER_BIT, GL_LINEAR);
    } else {
        // A scaled frame left from an earlier quality would otherwise be what frame() returns.
        m_gl->scaled.reset();
    }
    return true;
}

bool OffscreenRenderer::drawForReadback(TViewport3D &viewport, QSize size)
{
    // A full ring is tested first, so that no frame is drawn that could not be queued.
    if (!m_gl || m_gl->readback.full() || !drawUnfinished(viewport, size))
        return false;
    QOpenGLFramebufferObject *frame = m_gl->frame();
    // The ring copies from whatever framebuffer is bound for reading.
    frame->bind();
    const bool started = m_gl->readback.start(size);
    frame->release();
    return started;
}

bool OffscreenRenderer::takeFrame(const PixelBufferRing::Use &use)
{
    if (!m_gl || m_gl->readback.pending() == 0 || !m_gl->context.makeCurrent(&m_gl->surface))
        return false;
    return m_gl->readback.take(use);
}

int OffscreenRenderer::framesInReadback() const
{
    return m_gl ? m_gl->readback.pending() : 0;
}

int OffscreenRenderer::readbackDepth() const
{
    return m_gl ? m_gl->readback.depth() : 0;
}

void OffscreenRenderer::setQuality(const RenderQuality &quality)
{
    if (!m_gl)
        return;
    // 0 and 1 both mean no multisampling; making them equal keeps a switch between them from
    // remaking the framebuffers.
    const int samples = quality.samples < 2 ? 0 : quality.samples;
    if (samples != m_gl->wantedSamples) {
        m_gl->wantedSamples = samples;
        if (m_gl->context.makeCurrent(&m_gl->surface)) {
            m_gl->target.reset(); // made again at the next frame
            m_gl->resolve.reset();
        }
    }
    m_gl->renderer.setAnisotropy(quality.anisotropy);
    m_gl->renderer.setTrilinear(quality.trilinear);
    m_gl->renderer.setSmoothEdges(quality.smoothEdges && samples == 0);
    // Kept between 0.1 and 1: a scale of 0.05 becomes 0.1, and 1.5 becomes 1.
    m_gl->scale = quality.scale < 1 ? std::max(quality.scale, 0.1f) : 1.0f;
}

QImage OffscreenRenderer::render(TViewport3D &viewport, QSize size)
{
    if (!draw(viewport, size))
        return {};
    QOpenGLFramebufferObject *source = m_gl->frame();
    source->bind();
    QImage image(size, QImage::Format_RGBA8888_Premultiplied);
    QOpenGLFunctions *f = m_gl->context.functions();
    f->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Writes to client memory only while no pixel pack buffer is bound, since the pointer would
    // then be taken as an offset; the ring unbinds its buffer after each use. Four-byte pixels
    // leave no padding between rows.
    f->glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    source->release();
    // OpenGL's row 0 is the bottom one.
    image.mirror(false, true);
    return image;
}

int OffscreenRenderer::samples() const
{
    // Framebuffers are made by the first draw, so this is 0 until then, and again after
    // setQuality() changes the sample count.
    return m_gl && m_gl->target ? m_gl->target->format().samples() : 0;
}

const RenderStats &OffscreenRenderer::stats() const
{
    static const RenderStats none;
    return m_gl ? m_gl->renderer.stats() : none;
}

void OffscreenRenderer::releaseTextures()
{
    if (m_gl && m_gl->renderer.isInitialized() && m_gl->context.makeCurrent(&m_gl->surface))
        m_gl->renderer.releaseTextures();
}

SceneRenderer &OffscreenRenderer::sceneRenderer()
{
    // Stands in when there is no context, so that a caller always gets a reference.
    static SceneRenderer unused;
    return m_gl ? m_gl->renderer : unused;
}

// ---- the shared one ---------------------------------------------------------

namespace {

OffscreenRenderer *g_shared = nullptr;

void releaseShared()
{
    delete g_shared;
    // Lets SharedOffscreenRenderer() make a new one if another QGuiApplication follows.
    g_shared = nullptr;
}

} // namespace

// The result may be non-null and still invalid: a renderer that failed is kept, so the attempt and
// its warning are not repeated at each call, and drawing with it simply fails.
OffscreenRenderer *SharedOffscreenRenderer()
{
    if (!g_shared) {
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return nullptr;
        g_shared = new OffscreenRenderer();
        // Runs from the QGuiApplication's destructor, before the platform goes.
        qAddPostRoutine(releaseShared);
        if (!g_shared->isValid())
            qWarning("RenderViewportToImage: %s", qPrintable(g_shared->errorString()));
    }
    return g_shared;
}

QImage RenderViewportToImage(TViewport3D &viewport, QSize size)
{
    OffscreenRenderer *r = SharedOffscreenRenderer();
    return r ? r->render(viewport, size) : QImage();
}

} // namespace orb
