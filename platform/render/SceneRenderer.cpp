#include "platform/render/SceneRenderer.h"

#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QtDebug>

#include <algorithm>
#include <cmath>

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

namespace {

// GL_EXT_texture_filter_anisotropic (also core in 4.6 under the same values).
constexpr GLenum kTextureMaxAnisotropy = 0x84FE;
constexpr GLenum kMaxTextureMaxAnisotropy = 0x84FF;

bool allPixelsOpaque(const QImage &argb)
{
    // ARGB32 premultiplied: one 32-bit value a pixel, alpha in the top byte.
    const int w = argb.width();
    for (int y = 0; y < argb.height(); ++y) {
        const auto *row = reinterpret_cast<const quint32 *>(argb.constScanLine(y));
        for (int x = 0; x < w; ++x)
            if ((row[x] >> 24) != 0xFF)
                return false;
    }
    return true;
}

} // namespace

QImage HalfSize(const QImage &image)
{
    const int w = image.width(), h = image.height();
    QImage half(std::max(1, w / 2), std::max(1, h / 2), image.format());
    if (image.isNull() || half.isNull())
        return {};
    for (int y = 0; y < half.height(); ++y) {
        const auto *row0 = reinterpret_cast<const quint32 *>(image.constScanLine(std::min(2 * y, h - 1)));
        const auto *row1 = reinterpret_cast<const quint32 *>(image.constScanLine(std::min(2 * y + 1, h - 1)));
        auto *out = reinterpret_cast<quint32 *>(half.scanLine(y));
        for (int x = 0; x < half.width(); ++x) {
            const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
            const quint32 p[4] = {row0[x0], row0[x1], row1[x0], row1[x1]};
            // Two channels at a time, 16 bits apart: four bytes and the
            // rounding add up to at most 1022, so no channel spills over.
            quint32 lo = 0x00020002, hi = 0x00020002;
            for (quint32 v : p) {
                lo += v & 0x00FF00FF;
                hi += (v >> 8) & 0x00FF00FF;
            }
            out[x] = ((lo >> 2) & 0x00FF00FF) | (((hi >> 2) & 0x00FF00FF) << 8);
        }
    }
    return half;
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

    m_maxAnisotropy = 1;
    const QByteArray rendererName(reinterpret_cast<const char *>(glGetString(GL_RENDERER)));
    m_software = IsSoftwareRenderer(rendererName);
    // Software rasterisers filter anisotropically by brute force: Mesa's
    // llvmpipe spends tens of seconds on one 1920 x 1080 frame with a large
    // photo seen at a grazing angle (the wheel's drum, edge-on), even at 2x.
    // They get trilinear filtering only.
    if (!m_software
        && (ctx->hasExtension("GL_EXT_texture_filter_anisotropic")
            || ctx->hasExtension("GL_ARB_texture_filter_anisotropic"))) {
        GLfloat most = 1;
        glGetFloatv(kMaxTextureMaxAnisotropy, &most);
        m_maxAnisotropy = std::max(most, 1.0f);
    }
    const QPair<int, int> version = ctx->format().version();
    m_textureStorage = version >= qMakePair(4, 2) || ctx->hasExtension("GL_ARB_texture_storage");
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    m_maxTextureSize = maxSize > 0 ? maxSize : 4096;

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
    if (!m_context)
        return;
    for (auto &[key, tex] : m_textures)
        deleteTexture(tex);
    m_textures.clear();
    m_stats.cachedTextures = 0;
    m_stats.cachedTextureBytes = 0;
}

void SceneRenderer::setTextureRetention(int frames, std::size_t idleBytes)
{
    m_retainFrames = std::max(0, frames);
    m_idleBudget = idleBytes;
}

QMatrix4x4 SceneRenderer::projectionMatrix(float angleOfView, float aspect)
{
    QMatrix4x4 p;
    p.perspective(std::clamp(angleOfView, 0.01f, 179.0f), aspect > 0 ? aspect : 1.0f, NearPlane, FarPlane);
    return p;
}

QSizeF SceneRenderer::pictureSize(TImageWrapMode mode, float planeWidth, float planeHeight,
                                  int imageWidth, int imageHeight)
{
    if (mode == TImageWrapMode::Stretch || imageWidth <= 0 || imageHeight <= 0 || planeWidth <= 0
        || planeHeight <= 0)
        return {planeWidth, planeHeight};
    const double imageAspect = double(imageWidth) / imageHeight;
    if (imageAspect > double(planeWidth) / planeHeight)
        return {planeWidth, planeWidth / imageAspect}; // bands above and below
    return {planeHeight * imageAspect, planeHeight};   // bands left and right
}

// ---- frame ------------------------------------------------------------------

bool IsSoftwareRenderer(const QByteArray &glRenderer)
{
    const QByteArray r = glRenderer.toLower();
    for (const char *name : {"llvmpipe", "softpipe", "swiftshader", "software rasterizer"})
        if (r.contains(name))
            return true;
    return false;
}

void SceneRenderer::setAnisotropy(float wanted)
{
    wanted = wanted < 1 ? 1 : wanted;
    if (wanted != m_wantedAnisotropy)
        m_anisotropyChanged = true;
    m_wantedAnisotropy = wanted;
}

void SceneRenderer::render(const TViewport3D &viewport, QSize pixelSize)
{
    if (!isInitialized() || pixelSize.isEmpty())
        return;
    ++m_stats.frames;
    if (m_anisotropyChanged) {
        m_anisotropyChanged = false;
        if (m_maxAnisotropy > 1) {
            const float aniso = anisotropy();
            for (auto &[key, texture] : m_textures) {
                glBindTexture(GL_TEXTURE_2D, texture.id);
                glTexParameterf(GL_TEXTURE_2D, kTextureMaxAnisotropy, aniso);
            }
        }
    }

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

    const TCamera *camera = viewport.CurrentCamera();
    m_view = camera ? camera->ViewMatrix() : QMatrix4x4();
    const float angle = camera ? camera->AngleOfView : 45.0f;
    m_viewProjection = projectionMatrix(angle, float(pixelSize.width()) / float(pixelSize.height())) * m_view;

    m_opaque.clear();
    m_translucent.clear();
    m_order = 0;
    collect(viewport, QMatrix4x4(), 1.0f);

    findLayers(m_opaque);
    findLayers(m_translucent);
    // Opaque: front to back (cheaper fill; the depth test sorts out the rest),
    // the layered ones after all others, layer by layer in tree order.
    std::sort(m_opaque.begin(), m_opaque.end(), [](const DrawItem &l, const DrawItem &r) {
        if ((l.layer >= 0) != (r.layer >= 0))
            return r.layer >= 0;
        if (l.layer >= 0)
            return l.layer != r.layer ? l.layer < r.layer : l.order < r.order;
        return l.depth != r.depth ? l.depth < r.depth : l.order < r.order;
    });
    const std::size_t firstLayered = std::size_t(
        std::find_if(m_opaque.begin(), m_opaque.end(), [](const DrawItem &i) { return i.layer >= 0; })
        - m_opaque.begin());
    // Translucent: back to front, a layer as one run at its mean depth in tree
    // order; equal depths keep tree order.
    std::sort(m_translucent.begin(), m_translucent.end(), [](const DrawItem &l, const DrawItem &r) {
        if (l.layerDepth != r.layerDepth)
            return l.layerDepth > r.layerDepth;
        const int lk = l.layer >= 0 ? l.layer : l.order;
        const int rk = r.layer >= 0 ? r.layer : r.order;
        return lk != rk ? lk < rk : l.order < r.order;
    });

    glDisable(GL_CULL_FACE); // both faces of a plane show
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    if (!m_opaque.empty() || !m_translucent.empty()) {
        m_program->bind();
        m_program->setUniformValue(m_locTexture, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindVertexArray(m_vao);

        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        drawItems(m_opaque, 0, firstLayered);
        drawOpaqueLayers(firstLayered);

        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        drawItems(m_translucent, 0, m_translucent.size());

        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glBindVertexArray(0);
        glBindTexture(GL_TEXTURE_2D, 0);
        m_program->release();
    }

    m_stats.planesDrawn = int(m_opaque.size() + m_translucent.size());
    m_stats.translucentPlanesDrawn = int(m_translucent.size());
    evictIdleTextures();
}

void SceneRenderer::collect(const TFmxObject &node, const QMatrix4x4 &world, float opacity)
{
    for (const TFmxObject *child : node.Children()) {
        const auto *control = dynamic_cast<const TControl3D *>(child);
        if (!control) {
            // Not placed in 3D (an animation, say): its children hang on this
            // node's frame, as AbsoluteMatrix() has it.
            collect(*child, world, opacity);
            continue;
        }
        if (!control->Visible)
            continue;
        const float absoluteOpacity = opacity * control->Opacity;
        if (absoluteOpacity <= 0)
            continue;
        const QMatrix4x4 absolute = world * control->LocalMatrix();
        if (const auto *image = dynamic_cast<const TImage3D *>(control))
            addPlane(*image, absolute, absoluteOpacity);
        collect(*control, absolute, absoluteOpacity);
    }
}

void SceneRenderer::addPlane(const TImage3D &image, const QMatrix4x4 &world, float opacity)
{
    const QImage &bits = image.Bitmap.image();
    if (bits.isNull() || image.Width <= 0 || image.Height <= 0)
        return;
    const QSizeF size = pictureSize(image.WrapMode, image.Width, image.Height, bits.width(), bits.height());
    if (size.isEmpty())
        return;
    const Texture *texture = textureFor(bits);
    if (!texture)
        return;

    DrawItem item;
    QMatrix4x4 model = world;
    model.scale(float(size.width()), float(size.height()), 1.0f);
    item.mvp = m_viewProjection * model;
    item.opacity = std::min(opacity, 1.0f);
    const QMatrix4x4 modelView = m_view * world;
    const QVector3D centre = modelView.map(QVector3D(0, 0, 0));
    // The camera looks along -Z in view space.
    item.depth = -centre.z();
    item.order = m_order++;
    item.texture = texture;
    item.normal = QVector3D::crossProduct(modelView.mapVector({1, 0, 0}), modelView.mapVector({0, 1, 0}))
                      .normalized();
    item.offset = QVector3D::dotProduct(item.normal, centre);
    if (item.offset > 0) {
        item.normal = -item.normal;
        item.offset = -item.offset;
    }
    item.layerDepth = item.depth;
    if (item.opacity < 1.0f || !texture->opaque)
        m_translucent.push_back(item);
    else
        m_opaque.push_back(item);
}

void SceneRenderer::findLayers(std::vector<DrawItem> &items)
{
    // Items arrive in tree order. Two planes share a layer when they face the
    // same way (or exactly opposite: both faces show) and lie within a
    // tolerance of each other: a thousandth of a percent of their distance,
    // or two steps of the depth buffer there, whichever is larger; planes
    // closer than that would fight over their pixels.
    constexpr float kParallel = 1 - 1e-5f;
    constexpr float kDepthSteps = 2.0f / (NearPlane * 16777216.0f); // 24-bit depth, far >> near
    const std::size_t n = items.size();
    for (std::size_t i = 0; i < n; ++i) {
        DrawItem &a = items[i];
        if (a.layer >= 0 || a.normal.isNull())
            continue;
        const float tolerance = std::max(1e-5f * std::max(1.0f, std::fabs(a.offset)),
                                         kDepthSteps * a.depth * a.depth);
        for (std::size_t j = i + 1; j < n; ++j) {
            DrawItem &b = items[j];
            if (b.layer >= 0 || QVector3D::dotProduct(a.normal, b.normal) < kParallel
                || std::fabs(a.offset - b.offset) > tolerance)
                continue;
            a.layer = a.order;
            b.layer = a.order;
        }
    }
    // A translucent layer is blended as one run: its members sort at its mean depth.
    std::unordered_map<int, std::pair<float, int>> sums;
    for (const DrawItem &item : items)
        if (item.layer >= 0) {
            auto &[sum, count] = sums[item.layer];
            sum += item.depth;
            ++count;
        }
    for (DrawItem &item : items)
        if (item.layer >= 0) {
            const auto &[sum, count] = sums[item.layer];
            item.layerDepth = sum / float(count);
        }
}

void SceneRenderer::drawOpaqueLayers(std::size_t first)
{
    for (std::size_t begin = first; begin < m_opaque.size();) {
        std::size_t end = begin;
        while (end < m_opaque.size() && m_opaque[end].layer == m_opaque[begin].layer)
            ++end;
        // Colour: each member against the depth laid so far, none of its own,
        // so the later member covers the earlier one whatever the rounding.
        glDepthMask(GL_FALSE);
        drawItems(m_opaque, begin, end);
        // Depth: what is drawn after is hidden behind the layer.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDepthMask(GL_TRUE);
        drawItems(m_opaque, begin, end);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        begin = end;
    }
}

void SceneRenderer::drawItems(const std::vector<DrawItem> &items, std::size_t begin, std::size_t end)
{
    unsigned bound = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const DrawItem &item = items[i];
        if (item.texture->id != bound) {
            bound = item.texture->id;
            glBindTexture(GL_TEXTURE_2D, bound);
        }
        m_program->setUniformValue(m_locMvp, item.mvp);
        m_program->setUniformValue(m_locOpacity, item.opacity);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
}

// ---- textures ---------------------------------------------------------------

const SceneRenderer::Texture *SceneRenderer::textureFor(const QImage &image)
{
    const qint64 key = image.cacheKey();
    auto it = m_textures.find(key);
    if (it == m_textures.end()) {
        Texture texture;
        if (!upload(image, texture))
            return nullptr;
        it = m_textures.emplace(key, texture).first;
        ++m_stats.textureUploads;
        ++m_stats.cachedTextures;
        m_stats.cachedTextureBytes += texture.bytes;
    }
    it->second.lastFrame = m_stats.frames;
    return &it->second;
}

bool SceneRenderer::upload(const QImage &image, Texture &texture)
{
    // Photos and cards arrive as RGB32 or ARGB32 premultiplied, which OpenGL
    // takes as they are (BGRA read as 32-bit values): no copy of the picture
    // on the way, which matters where every fresh page costs (a software
    // rasteriser in a virtual machine).
    QImage rgba = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied
                      ? image
                      : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (rgba.isNull())
        return false;
    if (rgba.width() > m_maxTextureSize || rgba.height() > m_maxTextureSize)
        rgba = rgba.scaled(std::min(rgba.width(), m_maxTextureSize), std::min(rgba.height(), m_maxTextureSize),
                           Qt::KeepAspectRatio, Qt::SmoothTransformation);

    texture.width = rgba.width();
    texture.height = rgba.height();
    texture.opaque = !rgba.hasAlphaChannel() || allPixelsOpaque(rgba);
    // The mip chain adds a third to the base level.
    texture.bytes = std::size_t(texture.width) * std::size_t(texture.height) * 4 * 4 / 3;

    glGenTextures(1, &texture.id);
    glBindTexture(GL_TEXTURE_2D, texture.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    auto put = [this](int level, const QImage &img, bool allocate) {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, int(img.bytesPerLine() / 4));
        if (allocate)
            glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, img.width(), img.height(), 0, GL_BGRA,
                         GL_UNSIGNED_INT_8_8_8_8_REV, img.constBits());
        else
            glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, img.width(), img.height(), GL_BGRA,
                            GL_UNSIGNED_INT_8_8_8_8_REV, img.constBits());
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    };
    if (m_textureStorage) {
        int levels = 1;
        while ((std::max(texture.width, texture.height) >> levels) > 0)
            ++levels;
        glTexStorage2D(GL_TEXTURE_2D, levels, GL_RGBA8, texture.width, texture.height);
        put(0, rgba, false);
        QImage level = rgba;
        for (int i = 1; i < levels; ++i) {
            level = HalfSize(level);
            put(i, level, false);
        }
    } else {
        put(0, rgba, true);
        glGenerateMipmap(GL_TEXTURE_2D);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (const float aniso = anisotropy(); aniso > 1)
        glTexParameterf(GL_TEXTURE_2D, kTextureMaxAnisotropy, aniso);
    return true;
}

void SceneRenderer::deleteTexture(Texture &texture)
{
    if (texture.id) {
        glDeleteTextures(1, &texture.id);
        texture.id = 0;
        ++m_stats.texturesReleased;
    }
}

void SceneRenderer::evictIdleTextures()
{
    const std::uint64_t now = m_stats.frames;
    std::size_t idleBytes = 0;
    for (auto it = m_textures.begin(); it != m_textures.end();) {
        const std::uint64_t idle = now - it->second.lastFrame;
        if (idle > std::uint64_t(m_retainFrames)) {
            m_stats.cachedTextureBytes -= it->second.bytes;
            --m_stats.cachedTextures;
            deleteTexture(it->second);
            it = m_textures.erase(it);
            continue;
        }
        if (idle > 0)
            idleBytes += it->second.bytes;
        ++it;
    }
    // Over budget: the longest idle go first.
    while (idleBytes > m_idleBudget) {
        auto oldest = m_textures.end();
        for (auto it = m_textures.begin(); it != m_textures.end(); ++it)
            if (it->second.lastFrame < now && (oldest == m_textures.end() || it->second.lastFrame < oldest->second.lastFrame))
                oldest = it;
        if (oldest == m_textures.end())
            break;
        idleBytes -= oldest->second.bytes;
        m_stats.cachedTextureBytes -= oldest->second.bytes;
        --m_stats.cachedTextures;
        deleteTexture(oldest->second);
        m_textures.erase(oldest);
    }
}

} // namespace orb
