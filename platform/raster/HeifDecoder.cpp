#include "platform/raster/HeifDecoder.h"

#include "platform/raster/PictureKind.h"

#include <libheif/heif.h>
#include <memory>

namespace orb {

namespace {

// The largest side libheif is allowed to read at all (its check comes before
// any pixel memory); the pixel and memory bounds are the caller's.
constexpr int MaxSide = 65535;

struct ContextFree {
    void operator()(heif_context *c) const { heif_context_free(c); }
};
struct HandleRelease {
    void operator()(heif_image_handle *h) const { heif_image_handle_release(h); }
};
struct OptionsFree {
    void operator()(heif_decoding_options *o) const { heif_decoding_options_free(o); }
};

PictureDecodeResult libraryFailure(const heif_error &e, const PictureHeader &header = {})
{
    const QString message = QString::fromUtf8(e.message ? e.message : "");
    if (e.subcode == heif_suberror_Security_limit_exceeded)
        return PictureFailure(PictureDecodeResult::TooCostly, QStringLiteral("picture too large: %1").arg(message),
                              header);
    return PictureFailure(PictureDecodeResult::Failed,
                          message.isEmpty() ? QStringLiteral("not a readable HEIF file") : message, header);
}

// The primary image's EXIF block: a 4-byte offset to the TIFF header, then
// (after that many bytes) the TIFF header.
QByteArray exifOf(const heif_image_handle *handle)
{
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1)
        return {};
    const size_t size = heif_image_handle_get_metadata_size(handle, id);
    if (size < 4 || size > 16 * 1024 * 1024)
        return {};
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    if (heif_image_handle_get_metadata(handle, id, data.data()).code != heif_error_Ok)
        return {};
    const quint32 skip = quint32(uchar(data[0])) << 24 | quint32(uchar(data[1])) << 16 | quint32(uchar(data[2])) << 8 |
                         quint32(uchar(data[3]));
    if (skip > quint32(size - 4))
        return {};
    return NormalizedExif(data.mid(4 + qsizetype(skip)));
}

void releaseImage(void *image)
{
    heif_image_release(static_cast<heif_image *>(image));
}

} // namespace

bool LooksLikeHeif(const QByteArray &bytes)
{
    return SniffPicture(bytes) == PictureKind::Heif;
}

PictureDecodeResult DecodeHeif(const QByteArray &bytes, const ChoosePictureSize &chooseSize,
                               const PictureLimits &limits)
{
    auto stop = [&] { return Stopped(limits); };
    if (stop())
        return PictureCancelled();
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context)
        return PictureFailure(PictureDecodeResult::Failed, QStringLiteral("no memory for a HEIF decoder"));
    heif_context_set_maximum_image_size_limit(context.get(), MaxSide);
    // The bytes outlive the context.
    heif_error e =
        heif_context_read_from_memory_without_copy(context.get(), bytes.constData(), size_t(bytes.size()), nullptr);
    if (e.code != heif_error_Ok)
        return libraryFailure(e);
    heif_image_handle *rawHandle = nullptr;
    e = heif_context_get_primary_image_handle(context.get(), &rawHandle);
    std::unique_ptr<heif_image_handle, HandleRelease> handle(rawHandle);
    if (e.code != heif_error_Ok)
        return libraryFailure(e);

    PictureHeader header;
    // The size after the file's own transforms: what the decode returns.
    header.size = QSize(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
    header.alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    if (header.size.isEmpty())
        return PictureFailure(PictureDecodeResult::Failed, QStringLiteral("the picture has no size"), header);
    const QSize wanted = chooseSize(header);
    if (wanted.isEmpty())
        return PictureFailure(PictureDecodeResult::TooCostly, QStringLiteral("the picture was refused"), header);
    // The coded planes (taken as 4:2:0, as cameras write) four times over:
    // the HEVC decoder's pictures and their side data, then libheif's copy
    // beside the interleaved picture it converts them to. (Measured: a
    // 12 MP single-picture 8-bit file peaks at about 10 bytes a pixel.)
    const qint64 pixels = qint64(header.size.width()) * header.size.height();
    const qint64 sampleBytes = heif_image_handle_get_luma_bits_per_pixel(handle.get()) > 8 ? 2 : 1;
    const qint64 codedHalves = sampleBytes * (header.alpha ? 5 : 3); // half bytes a pixel
    const qint64 need = pixels * 4 + pixels * codedHalves * 2;
    if (limits.maxMemoryBytes > 0 && need > limits.maxMemoryBytes)
        return PictureFailure(PictureDecodeResult::TooCostly, DecodeMemoryTooLarge(need, limits.maxMemoryBytes),
                              header);
    const QByteArray exif = exifOf(handle.get());
    if (stop())
        return PictureCancelled(header);

    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    options->convert_hdr_to_8bit = 1;
    heif_image *decoded = nullptr;
    e = heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get());
    if (e.code != heif_error_Ok) {
        if (decoded)
            heif_image_release(decoded);
        return libraryFailure(e, header);
    }
    // From here the picture owns the decoded image and releases it.
    int stride = 0;
    uint8_t *rgba = heif_image_get_plane(decoded, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(decoded, heif_channel_interleaved);
    const int height = heif_image_get_height(decoded, heif_channel_interleaved);
    if (!rgba || width <= 0 || height <= 0 || stride < width * 4) {
        heif_image_release(decoded);
        return PictureFailure(PictureDecodeResult::Failed, QStringLiteral("libheif returned no picture"), header);
    }
    if (stop()) {
        heif_image_release(decoded);
        return PictureCancelled(header);
    }
    // R, G, B, A bytes into Qt's 0xAARRGGBB words, in place; premultiplied
    // when there is transparency (unless the file's colours are already).
    const bool premultiply = header.alpha && !heif_image_is_premultiplied_alpha(decoded);
    for (int y = 0; y < height; ++y) {
        uint8_t *row = rgba + qsizetype(y) * stride;
        auto *out = reinterpret_cast<QRgb *>(row);
        if (premultiply) {
            for (int x = 0; x < width; ++x, row += 4)
                out[x] = qPremultiply(qRgba(row[0], row[1], row[2], row[3]));
        } else if (header.alpha) {
            for (int x = 0; x < width; ++x, row += 4)
                out[x] = qRgba(row[0], row[1], row[2], row[3]);
        } else {
            for (int x = 0; x < width; ++x, row += 4)
                out[x] = qRgb(row[0], row[1], row[2]);
        }
    }
    PictureDecodeResult r;
    r.image = QImage(rgba, width, height, stride,
                     header.alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32, releaseImage, decoded);
    if (r.image.isNull()) {
        heif_image_release(decoded);
        return PictureFailure(PictureDecodeResult::Failed, QStringLiteral("no memory for the picture"), header);
    }
    r.status = PictureDecodeResult::Ok;
    header.size = r.image.size();
    r.header = header;
    r.exif = exif;
    return r;
}

} // namespace orb
