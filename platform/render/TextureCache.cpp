#include "platform/render/TextureCache.h"

#include "platform/render/TexturePixels.h"
#include "platform/render/TextureUploader.h"

#include <QOpenGLContext>

#include <algorithm>
#include <iterator>

namespace orb {

namespace {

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
    stopBackgroundUploads();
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

bool TextureCache::hasSpare(int w, int h, int levels) const
{
    return std::any_of(m_spares.begin(), m_spares.end(), [&](const Spare &s) {
        return s.texture.width == w && s.texture.height == h && s.texture.levels == levels;
    });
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
    // Storage to make goes to the upload thread; kept storage is filled here,
    // over a few frames (cheap, and no thread contends for the cores).
    if (std::max(texture.width, texture.height) > kStandInSize && !hasSpare(texture.width, texture.height, levels) &&
        backgroundReady()) {
        texture.levels = levels;
        return uploadInBackground(image, mipLevels(image, handed, rgba, direct && !scaled), texture);
    }
    const unsigned spare = m_textureStorage ? takeSpare(texture.width, texture.height, levels) : 0;
    if (spare)
        texture.id = spare;
    else
        glGenTextures(1, &texture.id);
    glBindTexture(GL_TEXTURE_2D, texture.id);
    SetPictureSampling(*this, m_trilinear, anisotropy());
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
    pending.levels = mipLevels(image, handed, rgba, direct && !scaled);
    pending.level = levels - 1;
    texture.sharpest = levels; // nothing in yet
    if (!continueUpload(texture, pending))
        m_pending.emplace(image.cacheKey(), std::move(pending));
    return true;
}

std::vector<QImage> TextureCache::mipLevels(const QImage &image, MipLevels *handed, const QImage &rgba, bool asItIs)
{
    int levels = 1;
    while ((std::max(rgba.width(), rgba.height()) >> levels) > 0)
        ++levels;
    std::vector<QImage> all{rgba};
    // The levels that came with the picture, when they are this very picture's.
    std::vector<QImage> chain = handed && asItIs && handed->serves(image) ? handed->take() : std::vector<QImage>();
    if (int(chain.size()) == levels - 1)
        ++m_stats.chainsTaken;
    else
        chain = MakeMipChain(rgba);
    std::move(chain.begin(), chain.end(), std::back_inserter(all));
    return all;
}

bool TextureCache::backgroundReady()
{
    if (!m_background || m_backgroundBroken || !m_textureStorage)
        return false;
    if (!m_uploader) {
        m_uploader = TextureUploader::create(QOpenGLContext::currentContext(), m_driverLock);
        m_backgroundBroken = !m_uploader;
    }
    return m_uploader != nullptr;
}

bool TextureCache::uploadInBackground(const QImage &image, std::vector<QImage> levels, Texture &texture)
{
    // The levels up to kStandInSize go in now, as a texture of their own that
    // stands in for the picture until the thread has made it whole.
    int first = 0;
    while ((std::max(texture.width, texture.height) >> first) > kStandInSize)
        ++first;
    const QSize top = levels[std::size_t(first)].size();
    glGenTextures(1, &texture.id);
    glBindTexture(GL_TEXTURE_2D, texture.id);
    SetPictureSampling(*this, m_trilinear, anisotropy());
    glTexStorage2D(GL_TEXTURE_2D, texture.levels - first, GL_RGBA8, top.width(), top.height());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (int level = texture.levels - 1; level >= first; --level) {
        const QImage &img = levels[std::size_t(level)];
        glPixelStorei(GL_UNPACK_ROW_LENGTH, int(img.bytesPerLine() / 4));
        glTexSubImage2D(GL_TEXTURE_2D, level - first, 0, 0, img.width(), img.height(), kUploadFormat, kUploadType,
                        img.constBits());
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    texture.sharpest = first;

    UploadJob job;
    job.levels = std::move(levels);
    job.width = texture.width;
    job.height = texture.height;
    job.texture = takeSpare(texture.width, texture.height, texture.levels);
    job.trilinear = m_trilinear;
    job.anisotropy = anisotropy();
    const unsigned handed = job.texture;
    texture.job = m_uploader->submit(std::move(job));
    if (!texture.job) {
        // The thread stopped: the stand-in is the picture's texture from now
        // on, a smaller one.
        m_backgroundBroken = true;
        if (handed)
            glDeleteTextures(1, &handed);
        texture.width = top.width();
        texture.height = top.height();
        texture.levels -= first;
        texture.bytes = std::size_t(texture.width) * std::size_t(texture.height) * 4 * 4 / 3;
        texture.sharpest = 0;
        return true;
    }
    Texture whole = texture;
    whole.id = 0;
    m_jobs.emplace(texture.job, InFlight{image.cacheKey(), whole});
    return true;
}

void TextureCache::collectBackgroundUploads()
{
    if (!m_uploader)
        return;
    for (const UploadDone &done : m_uploader->collect()) {
        auto job = m_jobs.find(done.serial);
        if (job == m_jobs.end())
            continue;
        const InFlight flight = job->second;
        m_jobs.erase(job);
        auto it = m_textures.find(flight.key);
        const bool wanted = it != m_textures.end() && it->second.job == done.serial;
        if (!done.texture) {
            // The thread could not make it: the picture stays as it stands
            // in, and what comes next is uploaded here.
            m_backgroundBroken = true;
            if (wanted)
                it->second.job = 0;
            continue;
        }
        ++m_stats.backgroundUploads;
        if (!wanted) {
            // Its picture left meanwhile: its storage is kept like any other.
            Texture whole = flight.whole;
            whole.id = done.texture;
            keepSpare(whole, m_frame);
            continue;
        }
        Texture &texture = it->second;
        glDeleteTextures(1, &texture.id); // the stand-in
        texture.id = done.texture;
        texture.sharpest = 0;
        texture.job = 0;
        // Settings changed while it was on its way reach it too.
        glBindTexture(GL_TEXTURE_2D, texture.id);
        SetPictureSampling(*this, m_trilinear, anisotropy());
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

void TextureCache::finishBackgroundUploads()
{
    if (!m_uploader)
        return;
    m_uploader->waitUntilIdle();
    collectBackgroundUploads();
}

std::unique_lock<std::mutex> TextureCache::lockAgainstUploads()
{
    return std::unique_lock<std::mutex>(m_driverLock);
}

void TextureCache::stopBackgroundUploads()
{
    if (!m_uploader)
        return;
    const std::vector<unsigned> made = m_uploader->stop();
    if (!made.empty())
        glDeleteTextures(GLsizei(made.size()), made.data());
    m_uploader.reset();
    m_jobs.clear();
    for (auto &[key, texture] : m_textures)
        texture.job = 0;
}

void TextureCache::setBackgroundUploads(bool on)
{
    m_background = on;
    if (!m_initialized)
        return;
    if (on && QOpenGLContext::currentContext())
        backgroundReady(); // the thread and its context now, not in the frame of the first large picture
    else if (!on)
        stopBackgroundUploads();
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
    if (texture.job) {
        // A stand-in, smaller than its picture: no storage to keep. The whole
        // one is kept when it arrives (collectBackgroundUploads()).
        glDeleteTextures(1, &texture.id);
        ++m_stats.released;
    } else if (texture.id) {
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
    collectBackgroundUploads();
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
