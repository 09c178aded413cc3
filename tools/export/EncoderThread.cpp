/*
 * Passes converted frames from the drawing side to one encoder thread and back, through a queue
 * and a free list that share a mutex and a condition variable. acquire() counts a buffer as
 * outstanding until run() has encoded it, so each acquired buffer has to be submitted or its place
 * in the round is lost. finish() lets the queue run dry and joins the thread; only then is the
 * error text final.
 */
#include "tools/export/EncoderThread.h"

#include <QElapsedTimer>

#include <pthread.h>

namespace orb {

EncoderThread::EncoderThread(VideoEncoder &encoder, int buffers)
    : m_encoder(encoder), m_buffers(std::max(1, buffers)), m_thread([this] { run(); })
{
}

EncoderThread::~EncoderThread()
{
    finish();
}

EncoderThread::Frame EncoderThread::acquire()
{
    std::unique_lock lock(m_mutex);
    QElapsedTimer timer;
    timer.start();
    // While fewer than m_buffers are out, an empty free list does not wait but yields a Frame
    // without picture. With 4 buffers out, the next acquire() waits until run() gives one back.
    m_changed.wait(lock, [&] { return !m_free.empty() || m_outstanding < m_buffers; });
    m_waitedNs += timer.nsecsElapsed();
    ++m_outstanding;
    if (m_free.empty())
        return {};
    Frame frame = std::move(m_free.back());
    m_free.pop_back();
    return frame;
}

void EncoderThread::submit(Frame frame)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(frame));
    }
    m_changed.notify_all();
}

QString EncoderThread::finish()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_finished)
            return m_error;
        m_closing = true;
    }
    m_changed.notify_all();
    m_thread.join();
    std::lock_guard lock(m_mutex);
    m_finished = true;
    return m_error;
}

QString EncoderThread::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

void EncoderThread::run()
{
    pthread_setname_np(pthread_self(), "orb-encode");
    for (;;) {
        Frame frame;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return !m_queue.empty() || m_closing; });
            if (m_queue.empty())
                break; // closing, and everything submitted is encoded
            frame = std::move(m_queue.front());
            m_queue.pop_front();
        }
        QString error;
        // After an error frames are still taken and their buffers returned; otherwise acquire()
        // would wait for ever.
        if (m_error.isEmpty()) // only this thread writes it before finish()
            error = m_encoder.addFrame(frame);
        {
            std::lock_guard lock(m_mutex);
            if (m_error.isEmpty())
                m_error = error;
            m_free.push_back(std::move(frame));
            --m_outstanding;
        }
        m_changed.notify_all();
    }
    const QString error = m_encoder.finish();
    std::lock_guard lock(m_mutex);
    if (m_error.isEmpty())
        m_error = error;
}

} // namespace orb
