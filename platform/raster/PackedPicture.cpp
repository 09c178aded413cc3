/*
 * Splits a 32-bit picture into a JPEG of its colours and a compressed alpha plane, and joins the
 * two again. Packing brings the image to one of three 32-bit formats, encodes the colours in
 * memory with libjpeg and stores alpha when some pixel is not opaque. Unpacking decodes, restores
 * the format, then writes the alpha back pixel by pixel. An encoder error leaves libjpeg by
 * longjmp and ends as an empty array, which becomes a null result.
 */
#include "platform/raster/PackedPicture.h"

#include "platform/raster/JpegDecoder.h"

#include <QSysInfo>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace orb {

namespace {

constexpr int Quality = 95;

struct Encode {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump{};
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
};

// libjpeg's own handler ends the process, and a replacement must not return, so this one jumps
// back into EncodeColours through client_data.
[[noreturn]] void onError(j_common_ptr cinfo)
{
    std::longjmp(static_cast<Encode *>(cinfo->client_data)->jump, 1);
}

void onMessage(j_common_ptr) {}

// The colours of a 32-bit picture (RGB32 or either ARGB32) as a JPEG; the
// fourth byte of each pixel is not read. Empty when the encoder fails.
QByteArray EncodeColours(const QImage &image)
{
    Encode e;
    e.cinfo.err = jpeg_std_error(&e.errors);
    e.errors.error_exit = onError;
    e.errors.output_message = onMessage;
    e.cinfo.client_data = &e;
    jpeg_create_compress(&e.cinfo);
    // Zero on the first pass; an error while encoding comes back here with 1, and the function
    // returns empty.
    if (setjmp(e.jump)) {
        jpeg_destroy_compress(&e.cinfo);
        std::free(e.out);
        return {};
    }
    jpeg_mem_dest(&e.cinfo, &e.out, &e.outSize);
    e.cinfo.image_width = JDIMENSION(image.width());
    e.cinfo.image_height = JDIMENSION(image.height());
    e.cinfo.input_components = 4;
    // A QRgb is 0xAARRGGBB, so its bytes lie B, G, R, A on a little-endian machine and A, R, G, B
    // on a big-endian one. jpeg_set_defaults() depends on this field, so it must be set first.
    e.cinfo.in_color_space = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_set_defaults(&e.cinfo);
    jpeg_set_quality(&e.cinfo, Quality, TRUE);
    // Full-resolution colour: no blur at the coloured edges of text and frames.
    for (int c = 0; c < e.cinfo.num_components; ++c)
        e.cinfo.comp_info[c].h_samp_factor = e.cinfo.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&e.cinfo, TRUE);
    while (e.cinfo.next_scanline < e.cinfo.image_height) {
        JSAMPROW row = const_cast<uchar *>(image.constScanLine(int(e.cinfo.next_scanline)));
        jpeg_write_scanlines(&e.cinfo, &row, 1);
    }
    jpeg_finish_compress(&e.cinfo);
    jpeg_destroy_compress(&e.cinfo);
    // Copied before the free below; libjpeg allocated the buffer with malloc, as e.out was null.
    QByteArray bytes(reinterpret_cast<const char *>(e.out), qsizetype(e.outSize));
    std::free(e.out);
    return bytes;
}

// The alpha of every pixel, row by row; empty when every one is opaque.
QByteArray AlphaPlane(const QImage &image)
{
    // Rows follow each other without padding, so Unpack can walk the plane with a single pointer.
    QByteArray plane(qsizetype(image.width()) * image.height(), char(0xFF));
    bool opaque = true;
    auto *out = reinterpret_cast<uchar *>(plane.data());
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(row[x]);
            opaque = opaque && a == 0xFF;
            *out++ = uchar(a);
        }
    }
    return opaque ? QByteArray() : plane;
}

} // namespace

std::shared_ptr<const PackedPicture> PackedPicture::Pack(const QImage &image)
{
    if (image.isNull())
        return nullptr;
    QImage source = image;
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: break;
    default:
        source =
            image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        if (source.isNull())
            return nullptr;
    }
    auto packed = std::make_shared<PackedPicture>();
    packed->m_size = source.size();
    packed->m_format = source.format();
    packed->m_colour = EncodeColours(source);
    if (packed->m_colour.isEmpty())
        return nullptr;
    // The fourth byte of RGB32 carries no alpha, so it is not looked at.
    if (source.format() != QImage::Format_RGB32) {
        const QByteArray plane = AlphaPlane(source);
        if (!plane.isEmpty())
            packed->m_alpha = qCompress(plane, 1);
    }
    return packed;
}

QImage PackedPicture::Unpack() const
{
    JpegDecodeResult decoded = DecodeJpeg(m_colour, [](const JpegHeader &) { return 1; });
    // m_size also measures the alpha plane, so a picture of another size could not be matched with
    // it.
    if (!decoded.ok() || decoded.image.size() != m_size)
        return {};
    QImage image = std::move(decoded.image); // RGB32: every pixel opaque
    if (m_format == QImage::Format_RGB32)
        return image;
    // Changes the label and not the pixels. This is correct because all are opaque here, where
    // straight and premultiplied colours are the same.
    image.reinterpretAsFormat(m_format);
    if (m_alpha.isEmpty())
        return image;
    const QByteArray plane = qUncompress(m_alpha);
    // qUncompress() gives an empty array on bad data; the check keeps the pointer walk below
    // within the plane.
    if (plane.size() != qsizetype(m_size.width()) * m_size.height())
        return {};
    const bool premultiplied = m_format == QImage::Format_ARGB32_Premultiplied;
    const auto *alpha = reinterpret_cast<const uchar *>(plane.constData());
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int a = *alpha++;
            // With alpha 100, a premultiplied red decoded as 103 becomes 100; straight ARGB32
            // keeps the 103.
            int r = qRed(row[x]), g = qGreen(row[x]), b = qBlue(row[x]);
            // A premultiplied colour never exceeds its alpha; the JPEG's
            // rounding may have taken it past.
            if (premultiplied)
                r = std::min(r, a), g = std::min(g, a), b = std::min(b, a);
            row[x] = qRgba(r, g, b, a);
        }
    }
    return image;
}

} // namespace orb
