#pragma once
// Makes textures on a thread of its own, so the thread that draws never waits
// for a new picture's storage: on a software rasteriser making it is the
// costliest part of a new photo (Mesa's llvmpipe clears every byte and the
// fresh pages fault in one by one: about 10 ms for an 800 x 800 card, and the
// wheel brings twelve at once).
//
// Jobs go in (submit) in the order they come and are run one at a time; what
// is done comes back through collect(), on the drawing thread, which then
// owns the texture. BackgroundJobs is the queue and its thread, with no
// OpenGL in it (tests run it with work of their own); TextureUploader runs
// each job in a context that shares its objects with the drawing context.
//
// Threads: the drawing thread calls every public function; the job thread
// only runs jobs. The lock handed to TextureUploader::create() keeps the two
// out of the driver at the same time. m_mutex guards m_queue, m_done, m_handedBack, m_running and
// m_stop; the
// job being run belongs to the job thread until it lands in m_done.
#include <QImage>
#include <QtGlobal>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QOffscreenSurface;
class QOpenGLContext;
class QThread;

namespace orb {

struct UploadJob {
    std::uint64_t serial = 0;   // given by submit()
    std::vector<QImage> levels; // the picture (level 0), then each half of the last
    int width = 0;              // of level 0
    int height = 0;
    unsigned texture = 0; // storage of this size and level count to fill, or 0: made by the job
    bool trilinear = true;
    float anisotropy = 1; // above 1: anisotropic filtering
};

struct UploadDone {
    std::uint64_t serial = 0;
    unsigned texture = 0; // 0 when it could not be made
};

class BackgroundJobs {
public:
    BackgroundJobs() = default;
    virtual ~BackgroundJobs();
    BackgroundJobs(const BackgroundJobs &) = delete;
    BackgroundJobs &operator=(const BackgroundJobs &) = delete;

    // Queues `job` and gives back its serial; 0 after stop(), when the job
    // (with the texture handed with it) stays the caller's.
    std::uint64_t submit(UploadJob job);
    // The jobs done since the last call, in the order they were submitted.
    std::vector<UploadDone> collect();
    // Submitted and not collected yet.
    int inFlight() const;
    // Waits until every job submitted has run (or the queue stopped).
    void waitUntilIdle();
    // Waits for the job running, runs no other, and ends the thread (a
    // subclass calls it in its destructor, while run() is still its own). Gives
    // back every texture it had: made and not collected, or handed with a job
    // not run. The caller deletes them (or keeps them). Nothing runs after.
    std::vector<unsigned> stop();

protected:
    // Starts the thread (from the subclass's constructor, once it can run).
    void start();
    // On the job thread: before the first job, and after the last. A false
    // begin() makes every job fail (its texture 0, a handed one given back).
    virtual bool begin() { return true; }
    virtual void end() {}
    // On the job thread: the texture made or filled, or 0.
    virtual unsigned run(UploadJob &job) = 0;

private:
    void loop();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle; // a job ran and none waits, or the thread ended
    bool m_running = false;         // the job thread runs a job now
    std::vector<UploadJob> m_queue; // oldest first
    std::vector<UploadDone> m_done;
    std::vector<unsigned> m_handedBack; // of jobs that failed with a texture handed
    std::uint64_t m_serial = 0;
    int m_submitted = 0; // not collected yet
    bool m_stop = false;
    bool m_stopped = false;
    std::thread m_thread;
};

class TextureUploader : public BackgroundJobs {
public:
    // An uploader whose context shares with `drawing` (current on the calling
    // thread), or null when the platform has no context for another thread.
    // `driver` is held by the drawing thread while it draws, and by the job
    // thread for each step of a job (making storage, a slice of rows): the
    // two never call the driver at once (Mesa's llvmpipe crashed within
    // seconds when they did). So the uploads go on between frames, and a
    // frame waits at most for one step. It outlives the uploader.
    static std::unique_ptr<TextureUploader> create(QOpenGLContext *drawing, std::mutex &driver);
    ~TextureUploader() override;

protected:
    bool begin() override;
    void end() override;
    unsigned run(UploadJob &job) override;

private:
    TextureUploader(std::unique_ptr<QOpenGLContext> context, std::unique_ptr<QOffscreenSurface> surface,
                    std::mutex &driver);

    std::unique_ptr<QOpenGLContext> m_context;    // current on the job thread only
    std::unique_ptr<QOffscreenSurface> m_surface; // made on the drawing thread
    std::mutex &m_driver;                         // see create()
};

} // namespace orb
