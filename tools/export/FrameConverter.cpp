#include "tools/export/FrameConverter.h"

#include <QElapsedTimer>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace orb {

void YuvPicture::Free::operator()(AVFrame *frame) const
{
    av_frame_free(&frame);
}

YuvPicture YuvPicture::make(QSize size)
{
    YuvPicture picture;
    picture.frame.reset(av_frame_alloc());
    if (!picture.frame)
        return picture;
    AVFrame *f = picture.frame.get();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = size.width();
    f->height = size.height();
    if (av_frame_get_buffer(f, 0) < 0)
        picture.frame.reset();
    return picture;
}

FrameConverter::FrameConverter() = default;

FrameConverter::~FrameConverter()
{
    sws_freeContext(m_sws);
}

QString FrameConverter::prepare(QSize size)
{
    sws_freeContext(m_sws);
    m_size = size;
    // Same size in and out: the filter only brings the colour planes down to
    // half size. With full-width colour input the row is converted whole and
    // then filtered, which libswscale does with vector code: half the time of
    // its default (two pixels averaged before the conversion, one by one),
    // the same luma, and colour that differs by well under a level on average.
    m_sws = sws_getContext(size.width(), size.height(), AV_PIX_FMT_RGBA, size.width(), size.height(),
                           AV_PIX_FMT_YUV420P, SWS_BILINEAR | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
    if (!m_sws)
        return QStringLiteral("cannot convert RGBA to YUV 4:2:0 at %1x%2").arg(size.width()).arg(size.height());
    const int *bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(m_sws, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    return {};
}

bool FrameConverter::convert(const std::uint8_t *rgba, int bytesPerLine, bool bottomUp, YuvPicture &out)
{
    AVFrame *frame = out.frame.get();
    if (!m_sws || !frame || frame->width != m_size.width() || frame->height != m_size.height() ||
        av_frame_make_writable(frame) < 0)
        return false;
    QElapsedTimer timer;
    timer.start();
    const std::uint8_t *source = rgba;
    int stride = bytesPerLine;
    if (bottomUp) {
        // Read from the last row up.
        source = rgba + std::ptrdiff_t(m_size.height() - 1) * bytesPerLine;
        stride = -bytesPerLine;
    }
    sws_scale(m_sws, &source, &stride, 0, m_size.height(), frame->data, frame->linesize);
    m_ns += timer.nsecsElapsed();
    return true;
}

} // namespace orb
