#include "platform/render/SceneRenderer.h"

#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QtDebug>

// Resources of a static library are registered by hand, outside any namespace.
static void initRenderResources()
{
    Q_INIT_RESOURCE(render);
}

namespace orb {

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

    auto program = std::make_unique<QOpenGLShaderProgram>();
    if (!program->addShaderFromSourceFile(QOpenGLShader::Vertex, QStringLiteral(":/orb/render/shaders/plane.vert"))
        || !program->addShaderFromSourceFile(QOpenGLShader::Fragment, QStringLiteral(":/orb/render/shaders/plane.frag"))
        || !program->link()) {
        qWarning() << "SceneRenderer: shaders failed:" << program->log();
        return false;
    }
    m_locMvp = program->uniformLocation("uMvp");
    m_locOpacity = program->uniformLocation("uOpacity");
    m_locTexture = program->uniformLocation("uTexture");

    static const float quad[] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    glGenVertexArrays(1, &m_vao);
    glBindVertexArray(m_vao);
    glGenBuffers(1, &m_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    m_textures.initialize();
    m_program = std::move(program);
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
    m_program.reset();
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
    m_list.build(viewport, pixelSize, [this, frame](const QImage &image) -> std::optional<PlaneTexture> {
        const TextureCache::Texture *t = m_textures.acquire(image, frame);
        if (!t)
            return std::nullopt;
        return PlaneTexture{t->id, t->opaque};
    });
    if (m_list.size() > 0) {
        m_program->bind();
        m_program->setUniformValue(m_locTexture, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindVertexArray(m_vao);
        glDisable(GL_CULL_FACE); // both faces of a plane show
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);

        drawOpaque();
        drawOpaqueLayers();
        drawTranslucent();

        glBindVertexArray(0);
        glBindTexture(GL_TEXTURE_2D, 0);
        m_program->release();
    }
    m_stats.planesDrawn = int(m_list.size());
    m_stats.translucentPlanesDrawn = int(m_list.translucent().size());
    m_textures.endFrame(frame);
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
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void SceneRenderer::drawOpaque()
{
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    drawItems(m_list.opaque(), 0, m_list.firstLayeredOpaque());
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
        drawItems(items, begin, end);
        // Depth: what is drawn after is hidden behind the layer.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDepthMask(GL_TRUE);
        drawItems(items, begin, end);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        begin = end;
    }
}

void SceneRenderer::drawTranslucent()
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    drawItems(m_list.translucent(), 0, m_list.translucent().size());
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void SceneRenderer::drawItems(const std::vector<DrawItem> &items, std::size_t begin, std::size_t end)
{
    unsigned bound = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const DrawItem &item = items[i];
        if (item.texture.id != bound) {
            bound = item.texture.id;
            glBindTexture(GL_TEXTURE_2D, bound);
        }
        m_program->setUniformValue(m_locMvp, item.mvp);
        m_program->setUniformValue(m_locOpacity, item.opacity);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
}

} // namespace orb
