#include "platform/render/TextureCache.h"

#include <QOpenGLContext>

#include <algorithm>

namespace orb {

namespace {

// GL_EXT_texture_filter_anisotropic (also core in 4.6 under the same values).
constexpr GLenum kTextureMaxAnisotropy = 0x84FE;
constexpr GLenum kMaxTextureMaxAnisotropy = 0x84FF;

// Pixels go up as the bytes they are in memory: on a little-endian machine
// RGB32 and ARGB32 premultiplied keep B, G, R, A in that order, which the
// texture takes as R, G, B, A, and a swizzle gives back to the sampler in the
// right order. So the driver copies them as they are: a software rasteriser
// converting BGRA instead spends ten times as long on a photo (3 ms against
// 0.3 ms for 1920 x 1080 on Mesa's llvmpipe). A big-endian machine keeps
// BGRA as 32-bit values.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr GLenum kUploadFormat = GL_RGBA;
constexpr GLenum kUploadType = GL_UNSIGNED_BYTE;
constexpr bool kSwizzle = true;
#else
constexpr GLenum kUploadFormat = GL_BGRA;
constexpr GLenum kUploadType = GL_UNSIGNED_INT_8_8_8_8_REV;
constexpr bool kSwizzle = false;
#endif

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
    if (!m_software && (ctx->hasExtension("GL_EXT_texture_filter_anisotropic") ||
                        ctx->hasExtension("GL_ARB_texture_filter_anisotropic"))) {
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
    deleteSpares(0, 0);
}

void TextureCache::setSpares(std::size_t bytes, int frames)
{
    m_spareBudget = bytes;
    m_spareFrames = std::max(0, frames);
    if (m_initialized)
        deleteSpares(m_spareBudget, 0);
}

unsigned TextureCache::takeSpare(int w, int h, int levels)
{
    // The newest first: the one most likely still in the processor's caches.
    for (auto it = m_spares.rbegin(); it != m_spares.rend(); ++it) {
        const Texture &t = it->texture;
        if (t.width == w && t.height == h && t.levels == levels) {
            const unsigned id = t.id;
            m_stats.spareBytes -= t.bytes;
            --m_stats.spares;
            m_spares.erase(std::next(it).base());
            ++m_stats.sparesReused;
            return id;
        }
    }
    return 0;
}

void TextureCache::keepSpare(const Texture &texture, std::uint64_t frame)
{
    if (!m_textureStorage || texture.bytes > m_spareBudget || m_spareFrames == 0) {
        glDeleteTextures(1, &texture.id);
        return;
    }
    deleteSpares(m_spareBudget - texture.bytes, 0);
    m_spares.push_back({texture, frame});
    m_stats.spareBytes += texture.bytes;
    ++m_stats.spares;
}

void TextureCache::deleteSpares(std::size_t keepBytes, std::uint64_t olderThan)
{
    // Oldest first: by the budget, then by age.
    std::size_t gone = 0;
    while (gone < m_spares.size() && (m_stats.spareBytes > keepBytes || m_spares[gone].since < olderThan)) {
        glDeleteTextures(1, &m_spares[gone].texture.id);
        m_stats.spareBytes -= m_spares[gone].texture.bytes;
        --m_stats.spares;
        ++gone;
    }
    m_spares.erase(m_spares.begin(), m_spares.begin() + std::ptrdiff_t(gone));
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
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        m_trilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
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

const TextureCache::Texture *TextureCache::acquire(const QImage &image, std::uint64_t frame,
                                                   const std::shared_ptr<MipLevels> &levels)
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
        if (!upload(image, levels.get(), texture))
            return nullptr;
        it = m_textures.emplace(key, texture).first;
        ++m_stats.uploads;
        ++m_stats.cached;
        m_stats.cachedBytes += texture.bytes;
    } else if (auto pending = m_pending.find(key); pending != m_pending.end() && it->second.lastFrame != frame) {
        glBindTexture(GL_TEXTURE_2D, it->second.id);
        if (continueUpload(it->second, pending->second))
            m_pending.erase(pending);
    }
    it->second.lastFrame = frame;
    return &it->second;
}

bool TextureCache::upload(const QImage &image, MipLevels *handed, Texture &texture)
{
    // Photos and cards arrive as RGB32 or ARGB32 premultiplied, which OpenGL
    // takes as they are (see kUploadFormat): no copy of the picture on the
    // way, which matters where every fresh page costs (a software rasteriser
    // in a virtual machine).
    const bool direct = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied;
    QImage rgba = direct ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (rgba.isNull())
        return false;
    bool scaled = false;
    if (rgba.width() > m_maxTextureSize || rgba.height() > m_maxTextureSize) {
        rgba = rgba.scaled(std::min(rgba.width(), m_maxTextureSize), std::min(rgba.height(), m_maxTextureSize),
                           Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scaled = true;
    }

    texture.width = rgba.width();
    texture.height = rgba.height();
    texture.opaque = !rgba.hasAlphaChannel() || allPixelsOpaque(rgba);
    // The mip chain adds a third to the base level.
    texture.bytes = std::size_t(texture.width) * std::size_t(texture.height) * 4 * 4 / 3;

    int levels = 1;
    while ((std::max(texture.width, texture.height) >> levels) > 0)
        ++levels;
    const unsigned spare = m_textureStorage ? takeSpare(texture.width, texture.height, levels) : 0;
    if (spare)
        texture.id = spare;
    else
        glGenTextures(1, &texture.id);
    glBindTexture(GL_TEXTURE_2D, texture.id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    m_trilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (const float aniso = anisotropy(); aniso > 1)
        glTexParameterf(GL_TEXTURE_2D, kTextureMaxAnisotropy, aniso);
    if (kSwizzle) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_BLUE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_RED);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

    if (!m_textureStorage) {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, int(rgba.bytesPerLine() / 4));
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rgba.width(), rgba.height(), 0, kUploadFormat, kUploadType,
                     rgba.constBits());
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glGenerateMipmap(GL_TEXTURE_2D);
        return true;
    }
    texture.levels = levels;
    if (!spare) // a kept one has its storage; the old levels are never drawn (continueUpload)
        glTexStorage2D(GL_TEXTURE_2D, levels, GL_RGBA8, texture.width, texture.height);

    Pending pending;
    pending.levels.push_back(rgba);
    // The levels that came with the picture, when they are this very picture's.
    std::vector<QImage> chain =
        handed && direct && !scaled && handed->serves(image) ? handed->take() : std::vector<QImage>();
    if (int(chain.size()) == levels - 1) {
        ++m_stats.chainsTaken;
        for (QImage &level : chain)
            pending.levels.push_back(std::move(level));
    } else {
        for (QImage &level : MakeMipChain(rgba))
            pending.levels.push_back(std::move(level));
    }
    pending.level = levels - 1;
    texture.sharpest = levels; // nothing in yet
    if (!continueUpload(texture, pending))
        m_pending.emplace(image.cacheKey(), std::move(pending));
    return true;
}

bool TextureCache::continueUpload(Texture &texture, Pending &pending)
{
    const bool limited = m_uploadBudget > 0;
    // The smallest levels (up to 256 x 256) go at once: a picture is never
    // drawn from nothing.
    constexpr std::size_t kAtOnce = 256 * 256 * 4;
    const int before = texture.sharpest;
    while (pending.level >= 0) {
        const QImage &img = pending.levels[std::size_t(pending.level)];
        const std::size_t rowBytes = std::size_t(img.width()) * 4;
        const std::size_t levelBytes = rowBytes * std::size_t(img.height());
        int rows = img.height() - pending.row;
        if (limited && levelBytes > kAtOnce) {
            if (m_budgetLeft < rowBytes)
                break;
            rows = std::min<int>(rows, int(m_budgetLeft / rowBytes));
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, int(img.bytesPerLine() / 4));
        glTexSubImage2D(GL_TEXTURE_2D, pending.level, 0, pending.row, img.width(), rows, kUploadFormat, kUploadType,
                        img.constScanLine(pending.row));
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        const std::size_t spent = rowBytes * std::size_t(rows);
        m_budgetLeft = spent < m_budgetLeft ? m_budgetLeft - spent : 0;
        pending.row += rows;
        if (pending.row < img.height())
            break;
        texture.sharpest = pending.level;
        pending.levels[std::size_t(pending.level)] = QImage(); // uploaded: its memory goes
        --pending.level;
        pending.row = 0;
    }
    if (texture.sharpest != before)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, texture.sharpest);
    return pending.level < 0;
}

void TextureCache::remove(std::unordered_map<qint64, Texture>::iterator it)
{
    m_pending.erase(it->first);
    Texture &texture = it->second;
    if (texture.id) {
        keepSpare(texture, m_frame);
        ++m_stats.released;
    }
    m_stats.cachedBytes -= texture.bytes;
    --m_stats.cached;
    m_textures.erase(it);
}

void TextureCache::endFrame(std::uint64_t now)
{
    m_frame = now;
    m_budgetLeft = m_uploadBudget;
    if (!m_spares.empty() && now > std::uint64_t(m_spareFrames))
        deleteSpares(m_spareBudget, now - std::uint64_t(m_spareFrames));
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
            if (it->second.lastFrame < now &&
                (oldest == m_textures.end() || it->second.lastFrame < oldest->second.lastFrame))
                oldest = it;
        if (oldest == m_textures.end())
            break;
        idleBytes -= oldest->second.bytes;
        remove(oldest);
    }
}

} // namespace orb
