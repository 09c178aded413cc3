#pragma once
// Reads frames back from OpenGL without waiting for them: each frame is copied
// into one of a few pixel buffers while the next ones are drawn, and its
// pixels are taken only when they are asked for, oldest first. A frame's copy
// has usually finished by then, so drawing and reading back do not stall each
// other (on a graphics card the copy runs on the card; glReadPixels into
// client memory would wait for the whole frame at once).
//
// All calls need the OpenGL context the ring was first used in to be current;
// call release() in it before the context goes.
#include <QOpenGLExtraFunctions>
#include <QSize>

#include <deque>
#include <functional>
#include <vector>

namespace orb {

class PixelBufferRing {
public:
    // Pixels of one frame: RGBA, 8 bits each, rows from the bottom up (OpenGL's
    // order), bytesPerLine = 4 * width.
    using Use = std::function<void(const uchar *pixels, int bytesPerLine, QSize size)>;

    // depth: how many frames may be in flight at once (at least 1).
    explicit PixelBufferRing(int depth = 3);
    ~PixelBufferRing();
    PixelBufferRing(const PixelBufferRing &) = delete;
    PixelBufferRing &operator=(const PixelBufferRing &) = delete;

    int depth() const { return int(m_slots.size()); }
    // Frames started and not yet taken.
    int pending() const { return int(m_pending.size()); }
    bool full() const { return pending() == depth(); }

    // Starts copying size pixels of the bound read framebuffer (from its lower
    // left corner). False when the ring is full or OpenGL refused.
    bool start(QSize size);
    // Waits for the oldest frame started, hands its pixels to use and frees
    // its slot. False when none is pending or its buffer cannot be mapped.
    bool take(const Use &use);
    // Gives the buffers back (the context must be current).
    void release();

private:
    struct Slot {
        GLuint buffer = 0;
        GLsync fence = nullptr;
        QSize size;
        int bytes = 0;
    };
    QOpenGLExtraFunctions m_gl;
    bool m_ready = false;
    std::vector<Slot> m_slots;
    std::deque<int> m_pending; // slot indices, oldest first
    int m_next = 0;
};

} // namespace orb
