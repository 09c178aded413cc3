#pragma once
// Runs a VideoEncoder on a thread of its own, so the next frames are drawn
// while earlier ones are encoded. Frames travel, converted, in a few
// buffers that go round: the drawing side takes a free one, fills it and
// submits it; the encoder thread gives it back once encoded. When the encoder
// falls behind, taking a buffer waits: memory stays bounded.
#include "tools/export/FrameConverter.h"
#include "tools/export/VideoEncoder.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace orb {

class EncoderThread {
public:
    // A converted frame (no picture: a fresh buffer, to be made).
    using Frame = YuvPicture;

    // encoder: prepared and created; used only by the thread until finish().
    // buffers: frames that may be waiting or in the encoder at once.
    explicit EncoderThread(VideoEncoder &encoder, int buffers = 4);
    ~EncoderThread(); // finish() unless it ran

    // A buffer to fill (waits while every buffer is queued).
    Frame acquire();
    // Queues a filled buffer; frames are encoded in the order submitted.
    void submit(Frame frame);
    // Encodes what is queued, then finishes the file. The first error the
    // encoder met, or empty.
    QString finish();

    // The first error so far (the thread stops encoding after one).
    QString error() const;
    // Wall seconds the drawing side waited in acquire().
    double waitedSeconds() const { return m_waitedNs / 1e9; }

private:
    void run();

    VideoEncoder &m_encoder;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Frame> m_queue;
    std::vector<Frame> m_free;
    int m_buffers;
    int m_outstanding = 0; // buffers handed out by acquire() and not yet back
    bool m_closing = false;
    bool m_finished = false;
    QString m_error;
    std::int64_t m_waitedNs = 0;
    std::thread m_thread;
};

} // namespace orb
