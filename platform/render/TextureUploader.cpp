#include "platform/render/TextureUploader.h"

#include "platform/render/TexturePixels.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QThread>

#include <algorithm>

namespace orb {

// ---- the queue and its thread ------------------------------------------------

BackgroundJobs::~BackgroundJobs()
{
    // A subclass stopped already; this only ends a thread nobody stopped.
    stop();
}

void BackgroundJobs::start()
{
    m_thread = std::thread([this] { loop(); });
}

std::uint64_t BackgroundJobs::submit(UploadJob job)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stop)
        return 0; // nothing runs any more: the job, and its texture, stay the caller's
    job.serial = ++m_serial;
    const std::uint64_t serial = job.serial;
    m_queue.push_back(std::move(job));
    ++m_submitted;
    m_wake.notify_one();
    return serial;
}

std::vector<UploadDone> BackgroundJobs::collect()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<UploadDone> done;
    done.swap(m_done);
    m_submitted -= int(done.size());
    return done;
}

int BackgroundJobs::inFlight() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_submitted;
}

void BackgroundJobs::waitUntilIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_stop || (m_queue.empty() && !m_running); });
}

std::vector<unsigned> BackgroundJobs::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopped)
            return {};
        m_stop = true;
        m_stopped = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<unsigned> textures;
    textures.swap(m_handedBack);
    for (const UploadDone &d : m_done)
        if (d.texture)
            textures.push_back(d.texture);
    for (const UploadJob &job : m_queue)
        if (job.texture)
            textures.push_back(job.texture);
    m_submitted = 0;
    m_done.clear();
    m_queue.clear();
    return textures;
}

void BackgroundJobs::loop()
{
    const bool ready = begin();
    for (;;) {
        UploadJob job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                break;
            job = std::move(m_queue.front());
            m_queue.erase(m_queue.begin());
            m_running = true;
        }
        const unsigned texture = ready ? run(job) : 0;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!texture && job.texture)
            m_handedBack.push_back(job.texture);
        m_done.push_back({job.serial, texture});
        m_running = false;
        if (m_queue.empty())
            m_idle.notify_all();
    }
    if (ready)
        end();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_idle.notify_all();
}

// ---- uploads in a context of their own -----------------------------------------

std::unique_ptr<TextureUploader> TextureUploader::create(QOpenGLContext *drawing, std::mutex &driver)
{
    if (!drawing || !QOpenGLContext::supportsThreadedOpenGL())
        return nullptr;
    auto surface = std::make_unique<QOffscreenSurface>(drawing->screen());
    surface->setFormat(drawing->format());
    surface->create();
    if (!surface->isValid())
        return nullptr;
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(drawing->format());
    context->setShareContext(drawing);
    context->setScreen(drawing->screen());
    if (!context->create() || !QOpenGLContext::areSharing(context.get(), drawing))
        return nullptr;
    // No thread of its own until the job thread takes it (an object without
    // one may be taken by any thread; a context is made current only in its
    // own).
    context->moveToThread(nullptr);
    std::unique_ptr<TextureUploader> uploader(new TextureUploader(std::move(context), std::move(surface), driver));
    uploader->start();
    return uploader;
}

TextureUploader::TextureUploader(std::unique_ptr<QOpenGLContext> context, std::unique_ptr<QOffscreenSurface> surface,
                                 std::mutex &driver)
    : m_context(std::move(context)), m_surface(std::move(surface)), m_driver(driver)
{
}

TextureUploader::~TextureUploader()
{
    // Textures given back here are the caller's to have taken with stop()
    // first; any left are deleted with the share group.
    stop();
    m_context->moveToThread(QThread::currentThread()); // deleted here, where it is
}

bool TextureUploader::begin()
{
    // Not at a lower priority: the thread holds the driver lock for each
    // step, and a thread put off by other work while it holds it would hold
    // up the frame (as measured beside two busy processes).
    m_context->moveToThread(QThread::currentThread());
    std::lock_guard<std::mutex> driver(m_driver);
    return m_context->makeCurrent(m_surface.get());
}

void TextureUploader::end()
{
    {
        std::lock_guard<std::mutex> driver(m_driver);
        m_context->doneCurrent();
    }
    m_context->moveToThread(nullptr);
}

unsigned TextureUploader::run(UploadJob &job)
{
    QOpenGLExtraFunctions &f = *m_context->extraFunctions();
    const int levels = int(job.levels.size());
    if (levels == 0)
        return 0;
    unsigned id = job.texture;
    {
        std::lock_guard<std::mutex> driver(m_driver);
        if (!id) {
            f.glGenTextures(1, &id);
            f.glBindTexture(GL_TEXTURE_2D, id);
            f.glTexStorage2D(GL_TEXTURE_2D, levels, GL_RGBA8, job.width, job.height);
        } else {
            f.glBindTexture(GL_TEXTURE_2D, id);
        }
        SetPictureSampling(f, job.trilinear, job.anisotropy);
        f.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
    // A level at a time, in slices of rows: a frame waits for one at most.
    constexpr std::size_t kSliceBytes = std::size_t(1) << 20;
    for (int level = levels - 1; level >= 0; --level) {
        const QImage &img = job.levels[std::size_t(level)];
        const int sliceRows = std::max(1, int(kSliceBytes / (std::size_t(img.width()) * 4)));
        for (int row = 0; row < img.height(); row += sliceRows) {
            const int rows = std::min(sliceRows, img.height() - row);
            std::lock_guard<std::mutex> driver(m_driver);
            f.glBindTexture(GL_TEXTURE_2D, id);
            f.glPixelStorei(GL_UNPACK_ROW_LENGTH, int(img.bytesPerLine() / 4));
            f.glTexSubImage2D(GL_TEXTURE_2D, level, 0, row, img.width(), rows, kUploadFormat, kUploadType,
                              img.constScanLine(row));
        }
        job.levels[std::size_t(level)] = QImage(); // its memory goes as soon as it is in
    }
    std::lock_guard<std::mutex> driver(m_driver);
    f.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0); // kept storage may have had another
    f.glBindTexture(GL_TEXTURE_2D, 0);
    // Whole before the drawing thread sees it (it binds it afresh there).
    f.glFinish();
    return id;
}

} // namespace orb
