#include "platform/render/SceneRenderer.h"

#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QVector2D>
#include <QtDebug>

// Resources of a static library are registered by hand, outside any namespace.
static void initRenderResources()
{
    Q_INIT_RESOURCE(render);
}

namespace orb {

namespace {

// How far (pixels) the fringe reaches outside a plane's edges: as far as the
// fade runs. plane.vert moves each edge out by this distance across itself
// (at any slant), so every pixel centre the fade reaches is inside, and none
// beyond it: on a software rasteriser the fringe's cost is its fragments.
constexpr float kFringePx = 1.0f;

// The vertex buffer: x, y of a corner of the unit quad and whether it moves
// out into the fringe (see plane.vert).
constexpr float kVertices[] = {
    // Plane: a strip of 4.
    -0.5f,
    -0.5f,
    0,
    0.5f,
    -0.5f,
    0,
    -0.5f,
    0.5f,
    0,
    0.5f,
    0.5f,
    0,
    // Fringe: a strip of 10 around the plane, outer and inner corner in turn.
    -0.5f,
    -0.5f,
    1,
    -0.5f,
    -0.5f,
    0,
    0.5f,
    -0.5f,
    1,
    0.5f,
    -0.5f,
    0,
    0.5f,
    0.5f,
    1,
    0.5f,
    0.5f,
    0,
    -0.5f,
    0.5f,
    1,
    -0.5f,
    0.5f,
    0,
    -0.5f,
    -0.5f,
    1,
    -0.5f,
    -0.5f,
    0,
};
constexpr int kPlaneFirst = 0, kPlaneCount = 4;
constexpr int kFringeFirst = 4, kFringeCount = 10;

} // namespace

QSurfaceFormat SceneSurfaceFormat(int samples)
{
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGL);
    f.setVersion(3, 3);
    f.setProfile(QSurfaceFormat::CoreProfile);
    f.setDepthBufferSize(24);
    f.setStencilBufferSize(8);
    f.setAlphaBufferSize(8);
    f.setSamples(samples);
    return f;
}

SceneRenderer::SceneRenderer() = default;

SceneRenderer::~SceneRenderer()
{
    if (m_context && QOpenGLContext::currentContext() == m_context)
        releaseGL();
}

bool SceneRenderer::initialize()
{
    QOpenGLContext *ctx = QOpenGLContext::currentContext();
    if (!ctx) {
        qWarning("SceneRenderer: no current OpenGL context");
        return false;
    }
    if (isInitialized())
        releaseGL();
    initRenderResources();
    initializeOpenGLFunctions();
    m_context = ctx;

    if (!build(m_plane, QStringLiteral(":/orb/render/shaders/plane.frag")) ||
        !build(m_fringe, QStringLiteral(":/orb/render/shaders/fringe.frag"))) {
        m_plane = Program();
        m_fringe = Program();
        return false;
    }
    m_fringe.program->bind();
    m_fringe.program->setUniformValue(m_fringe.grow, kFringePx);
    m_fringe.program->release();

    glGenVertexArrays(1, &m_vao);
    glBindVertexArray(m_vao);
    glGenBuffers(1, &m_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof kVertices, kVertices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, 3 * sizeof(float),
                          reinterpret_cast<const void *>(2 * sizeof(float)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    m_textures.initialize();
    return true;
}

bool SceneRenderer::build(Program &p, const QString &fragmentShader)
{
    p.program = std::make_unique<QOpenGLShaderProgram>();
    if (!p.program->addShaderFromSourceFile(QOpenGLShader::Vertex, QStringLiteral(":/orb/render/shaders/plane.vert")) ||
        !p.program->addShaderFromSourceFile(QOpenGLShader::Fragment, fragmentShader) || !p.program->link()) {
        qWarning() << "SceneRenderer: shaders failed:" << p.program->log();
        p.program.reset();
        return false;
    }
    p.mvp = p.program->uniformLocation("uMvp");
    p.opacity = p.program->uniformLocation("uOpacity");
    p.texture = p.program->uniformLocation("uTexture");
    p.pixels = p.program->uniformLocation("uPixels");
    p.grow = p.program->uniformLocation("uGrowPx");
    return true;
}

void SceneRenderer::releaseGL()
{
    if (!m_context)
        return;
    releaseTextures();
    if (m_vbo)
        glDeleteBuffers(1, &m_vbo);
    if (m_vao)
        glDeleteVertexArrays(1, &m_vao);
    m_vbo = m_vao = 0;
    m_plane = Program();
    m_fringe = Program();
    m_context = nullptr;
}

void SceneRenderer::releaseTextures()
{
    if (m_context)
        m_textures.release();
}

const RenderStats &SceneRenderer::stats() const
{
    const TextureStats &t = m_textures.stats();
    m_stats.frames = m_frames;
    m_stats.textureUploads = t.uploads;
    m_stats.texturesReleased = t.released;
    m_stats.sparesReused = t.sparesReused;
    m_stats.backgroundUploads = t.backgroundUploads;
    m_stats.cachedTextures = t.cached;
    m_stats.cachedTextureBytes = t.cachedBytes;
    return m_stats;
}

void SceneRenderer::render(const TViewport3D &viewport, QSize pixelSize)
{
    if (!isInitialized() || pixelSize.isEmpty())
        return;
    const std::uint64_t frame = ++m_frames;
    clear(viewport, pixelSize);
    lap(FramePhase::Draw);
    m_list.build(viewport, pixelSize, [this, frame](const TBitmap &bitmap) -> std::optional<PlaneTexture> {
        lap(FramePhase::List);
        const TextureCache::Texture *t = m_textures.acquire(bitmap.image(), frame, bitmap.Levels());
        lap(FramePhase::Upload);
        if (!t)
            return std::nullopt;
        return PlaneTexture{t->id, t->opaque};
    });
    lap(FramePhase::List);
    if (m_list.size() > 0) {
        const QVector2D pixels(float(pixelSize.width()), float(pixelSize.height()));
        for (Program *p : {&m_fringe, &m_plane}) {
            p->program->bind();
            p->program->setUniformValue(p->texture, 0);
            p->program->setUniformValue(p->pixels, pixels);
        }
        m_current = &m_plane;
        m_bound = 0;
        glActiveTexture(GL_TEXTURE0);
        glBindVertexArray(m_vao);
        glDisable(GL_CULL_FACE); // both faces of a plane show
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);

        drawOpaque();
        drawOpaqueLayers();
        drawOpaqueFringes();
        drawTranslucent();

        glBindVertexArray(0);
        glBindTexture(GL_TEXTURE_2D, 0);
        m_current->program->release();
        m_current = nullptr;
    }
    m_stats.planesDrawn = int(m_list.size());
    m_stats.translucentPlanesDrawn = int(m_list.translucent().size());
    lap(FramePhase::Draw);
    m_textures.endFrame(frame); // releases: the texture cache's part
    lap(FramePhase::Upload);
}

void SceneRenderer::clear(const TViewport3D &viewport, QSize pixelSize)
{
    const TAlphaColor bg = viewport.Color;
    const float a = float((bg >> 24) & 0xFF) / 255.0f;
    // Premultiplied, like everything drawn over it.
    glClearColor(float((bg >> 16) & 0xFF) / 255.0f * a, float((bg >> 8) & 0xFF) / 255.0f * a,
                 float(bg & 0xFF) / 255.0f * a, a);
    glViewport(0, 0, pixelSize.width(), pixelSize.height());
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    glClearDepthf(1.0f);
    // Depth and stencil share one 32-bit word a pixel. Cleared together, a
    // software rasteriser writes the words whole; depth alone, it reads each
    // word back to keep the stencil byte, and on llvmpipe that masked clear of
    // every tile was a seventh of all the program's processor time.
    glStencilMask(0xFF);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void SceneRenderer::setFading(bool on)
{
    Program *wanted = on ? &m_fringe : &m_plane;
    if (wanted == m_current)
        return;
    m_current = wanted;
    wanted->program->bind();
}

void SceneRenderer::drawOpaque()
{
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    drawItems(m_list.opaque(), 0, m_list.firstLayeredOpaque(), Shape::Plane);
}

void SceneRenderer::drawOpaqueLayers()
{
    const std::vector<DrawItem> &items = m_list.opaque();
    for (std::size_t begin = m_list.firstLayeredOpaque(); begin < items.size();) {
        std::size_t end = begin;
        while (end < items.size() && items[end].layer == items[begin].layer)
            ++end;
        // Colour: each member against the depth laid so far, none of its own,
        // so the later member covers the earlier one whatever the rounding.
        glDepthMask(GL_FALSE);
        if (!m_smooth) {
            drawItems(items, begin, end, Shape::Plane);
        } else {
            // Each member's fringe right after it, under the later members.
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            for (std::size_t i = begin; i < end; ++i) {
                glDisable(GL_BLEND);
                setFading(false);
                drawItem(items[i], Shape::Plane);
                glEnable(GL_BLEND);
                setFading(true);
                drawItem(items[i], Shape::Fringe);
            }
            glDisable(GL_BLEND);
            setFading(false);
        }
        // Depth: what is drawn after is hidden behind the layer.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDepthMask(GL_TRUE);
        drawItems(items, begin, end, Shape::Plane);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        begin = end;
    }
}

void SceneRenderer::drawOpaqueFringes()
{
    if (!m_smooth)
        return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    setFading(true);
    // The list runs front to back: fringes go from the farthest.
    const std::vector<DrawItem> &items = m_list.opaque();
    for (std::size_t i = m_list.firstLayeredOpaque(); i-- > 0;)
        drawItem(items[i], Shape::Fringe);
    setFading(false);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void SceneRenderer::drawTranslucent()
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    const std::vector<DrawItem> &items = m_list.translucent();
    if (!m_smooth) {
        drawItems(items, 0, items.size(), Shape::Plane);
    } else {
        // Plane and fringe cover pixels apart: the plane without the fade
        // (cheaper to fill), then its fringe, before the next one.
        for (const DrawItem &item : items) {
            setFading(false);
            drawItem(item, Shape::Plane);
            setFading(true);
            drawItem(item, Shape::Fringe);
        }
        setFading(false);
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void SceneRenderer::drawItem(const DrawItem &item, Shape shape)
{
    if (item.texture.id != m_bound) {
        m_bound = item.texture.id;
        glBindTexture(GL_TEXTURE_2D, m_bound);
    }
    m_current->program->setUniformValue(m_current->mvp, item.mvp);
    m_current->program->setUniformValue(m_current->opacity, item.opacity);
    switch (shape) {
    case Shape::Plane: glDrawArrays(GL_TRIANGLE_STRIP, kPlaneFirst, kPlaneCount); break;
    case Shape::Fringe: glDrawArrays(GL_TRIANGLE_STRIP, kFringeFirst, kFringeCount); break;
    }
}

void SceneRenderer::drawItems(const std::vector<DrawItem> &items, std::size_t begin, std::size_t end, Shape shape)
{
    for (std::size_t i = begin; i < end; ++i)
        drawItem(items[i], shape);
}

} // namespace orb
