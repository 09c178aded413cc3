#pragma once
// Converts RGBA frames to the 4:2:0 YUV pictures the H.264 encoder takes,
// with libswscale: full-range RGB in, BT.709 limited-range YUV out (the
// colours every player assumes for video), colour filtered down to one sample
// for each 2 x 2 block. Rows may come from the bottom up (OpenGL's order): the conversion
// flips them on the way, for free.
//
// One converter per thread; pictures (YuvPicture) may travel between threads.
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>

struct AVFrame;
struct SwsContext;

namespace orb {

// A 4:2:0 YUV picture with buffers of its own (an AVFrame, freed with it).
struct YuvPicture {
    struct Free {
        void operator()(AVFrame *frame) const;
    };
    std::unique_ptr<AVFrame, Free> frame;

    // A picture of size (even sides), or one without frame when out of memory.
    static YuvPicture make(QSize size);
};

class FrameConverter {
public:
    FrameConverter();
    ~FrameConverter();
    FrameConverter(const FrameConverter &) = delete;
    FrameConverter &operator=(const FrameConverter &) = delete;

    // Converts frames of this size from now on. An error text when libswscale
    // cannot; empty when ready.
    QString prepare(QSize size);
    // Writes one RGBA frame (8 bits each, alpha ignored, the prepared size)
    // into out, a picture of that size. False when out is not one.
    bool convert(const std::uint8_t *rgba, int bytesPerLine, bool bottomUp, YuvPicture &out);

    // Seconds spent converting.
    double seconds() const { return m_ns / 1e9; }

private:
    SwsContext *m_sws = nullptr;
    QSize m_size;
    std::int64_t m_ns = 0;
};

} // namespace orb
