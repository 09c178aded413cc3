#include "platform/render/PixelBufferRing.h"

#include <algorithm>

namespace orb {

PixelBufferRing::PixelBufferRing(int depth) : m_slots(std::max(1, depth)) {}

PixelBufferRing::~PixelBufferRing() = default;

bool PixelBufferRing::start(QSize size)
{
    if (full() || size.isEmpty())
        return false;
    if (!m_ready) {
        m_gl.initializeOpenGLFunctions();
        m_ready = true;
    }
    // Only what goes wrong here counts: forget errors left by earlier calls
    // (a lost context would report one for ever, hence the bound).
    for (int i = 0; i < 32 && m_gl.glGetError() != GL_NO_ERROR; ++i) {
    }
    Slot &slot = m_slots[m_next];
    const int bytes = size.width() * size.height() * 4;
    if (!slot.buffer)
        m_gl.glGenBuffers(1, &slot.buffer);
    m_gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
    if (slot.bytes != bytes) {
        // GL_STREAM_READ: written by OpenGL once, read by us once.
        m_gl.glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
        slot.bytes = bytes;
    }
    m_gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    m_gl.glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    m_gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    slot.fence = m_gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    slot.size = size;
    // The copy is queued behind the frame; send both on their way now.
    m_gl.glFlush();
    if (m_gl.glGetError() != GL_NO_ERROR) {
        if (slot.fence)
            m_gl.glDeleteSync(slot.fence);
        slot.fence = nullptr;
        return false;
    }
    m_pending.push_back(m_next);
    m_next = (m_next + 1) % depth();
    return true;
}

bool PixelBufferRing::take(const Use &use)
{
    if (m_pending.empty())
        return false;
    Slot &slot = m_slots[m_pending.front()];
    m_pending.pop_front();
    if (slot.fence) {
        // Waits only when the copy is still running.
        while (m_gl.glClientWaitSync(slot.fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1'000'000'000) == GL_TIMEOUT_EXPIRED) {
        }
        m_gl.glDeleteSync(slot.fence);
        slot.fence = nullptr;
    }
    m_gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
    const void *pixels = m_gl.glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, slot.bytes, GL_MAP_READ_BIT);
    if (pixels)
        use(static_cast<const uchar *>(pixels), slot.size.width() * 4, slot.size);
    const bool ok = pixels != nullptr;
    if (pixels)
        m_gl.glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    m_gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return ok;
}

void PixelBufferRing::release()
{
    if (!m_ready)
        return;
    for (Slot &slot : m_slots) {
        if (slot.fence)
            m_gl.glDeleteSync(slot.fence);
        if (slot.buffer)
            m_gl.glDeleteBuffers(1, &slot.buffer);
        slot = Slot();
    }
    m_pending.clear();
    m_next = 0;
}

} // namespace orb
