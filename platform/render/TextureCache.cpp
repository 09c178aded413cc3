#include "platform/render/TextureCache.h"

#include <QOpenGLContext>

#include <algorithm>

namespace orb {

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

bool IsSoftwareRenderer(const QByteArray &glRenderer)
{
    const QByteArray r = glRenderer.toLower();
    for (const char *name : {"llvmpipe", "softpipe", "swiftshader", "software rasterizer"})
        if (r.contains(name))
            return true;
    return false;
}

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

void TextureCache::initialize()
{
    QOpenGLContext *ctx = QOpenGLContext::currentContext();
    initializeOpenGLFunctions();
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
    m_initialized = true;
}

void TextureCache::release()
{
    if (!m_initialized)
        return;
    while (!m_textures.empty())
        remove(m_textures.begin());
}

void TextureCache::setRetention(int frames, std::size_t idleBytes)
{
    m_retainFrames = std::max(0, frames);
    m_idleBudget = idleBytes;
}

void TextureCache::setAnisotropy(float wanted)
{
    wanted = wanted < 1 ? 1 : wanted;
    if (wanted != m_wantedAnisotropy)
        m_anisotropyChanged = true;
    m_wantedAnisotropy = wanted;
}

void TextureCache::setTrilinear(bool on)
{
    if (on != m_trilinear)
        m_filterChanged = true;
    m_trilinear = on;
}

void TextureCache::applyFilter()
{
    m_filterChanged = false;
    for (auto &[key, texture] : m_textures) {
        glBindTexture(GL_TEXTURE_2D, texture.id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, m_trilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
    }
}

void TextureCache::applyAnisotropy()
{
    m_anisotropyChanged = false;
    if (m_maxAnisotropy <= 1)
        return;
    const float aniso = anisotropy();
    for (auto &[key, texture] : m_textures) {
        glBindTexture(GL_TEXTURE_2D, texture.id);
        glTexParameterf(GL_TEXTURE_2D, kTextureMaxAnisotropy, aniso);
    }
}

const TextureCache::Texture *TextureCache::acquire(const QImage &image, std::uint64_t frame)
{
    if (!m_initialized)
        return nullptr;
    if (m_anisotropyChanged)
        applyAnisotropy();
    if (m_filterChanged)
        applyFilter();
    const qint64 key = image.cacheKey();
    auto it = m_textures.find(key);
    if (it == m_textures.end()) {
        Texture texture;
        if (!upload(image, texture))
            return nullptr;
        it = m_textures.emplace(key, texture).first;
        ++m_stats.uploads;
        ++m_stats.cached;
        m_stats.cachedBytes += texture.bytes;
    }
    it->second.lastFrame = frame;
    return &it->second;
}

bool TextureCache::upload(const QImage &image, Texture &texture)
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
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, m_trilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (const float aniso = anisotropy(); aniso > 1)
        glTexParameterf(GL_TEXTURE_2D, kTextureMaxAnisotropy, aniso);
    return true;
}

void TextureCache::remove(std::unordered_map<qint64, Texture>::iterator it)
{
    Texture &texture = it->second;
    if (texture.id) {
        glDeleteTextures(1, &texture.id);
        ++m_stats.released;
    }
    m_stats.cachedBytes -= texture.bytes;
    --m_stats.cached;
    m_textures.erase(it);
}

void TextureCache::endFrame(std::uint64_t now)
{
    std::size_t idleBytes = 0;
    for (auto it = m_textures.begin(); it != m_textures.end();) {
        const std::uint64_t idle = now - it->second.lastFrame;
        if (idle > std::uint64_t(m_retainFrames)) {
            auto gone = it++;
            remove(gone);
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
            if (it->second.lastFrame < now
                && (oldest == m_textures.end() || it->second.lastFrame < oldest->second.lastFrame))
                oldest = it;
        if (oldest == m_textures.end())
            break;
        idleBytes -= oldest->second.bytes;
        remove(oldest);
    }
}

} // namespace orb
