/*
 * Turns WebP bytes into a QImage through libwebp's incremental decoder. Header features are read
 * first, and for an extended file the demuxer then supplies EXIF and the first frame of an
 * animation. The caller's size choice and the memory limit are settled before the pixel buffer is
 * allocated. Failures after the features are read still carry the header found so far. The decoder
 * writes straight into the image's own buffer, so the image, the config and the input bytes must
 * all outlive it.
 */
#include "platform/raster/WebpDecoder.h"

#include "platform/raster/JpegDecoder.h"
#include "platform/raster/PictureKind.h"

#include <algorithm>
#include <memory>
#include <webp/decode.h>
#include <webp/demux.h>

namespace orb {

namespace {

// Bytes handed to the decoder between two asks of the cancel test.
constexpr size_t Slice = 64 * 1024;

QString statusText(VP8StatusCode s)
{
    switch (s) {
    case VP8_STATUS_OUT_OF_MEMORY: return QStringLiteral("no memory to decode the picture");
    case VP8_STATUS_UNSUPPORTED_FEATURE: return QStringLiteral("the WebP file uses a feature libwebp does not read");
    case VP8_STATUS_NOT_ENOUGH_DATA: return QStringLiteral("the picture data ended early");
    default: return QStringLiteral("not a readable WebP file");
    }
}

// Lets unique_ptr free libwebp's C handles, so the early returns below need no cleanup of their
// own.
struct DemuxDelete {
    void operator()(WebPDemuxer *d) const { WebPDemuxDelete(d); }
};
struct IDecoderDelete {
    void operator()(WebPIDecoder *d) const { WebPIDelete(d); }
};

} // namespace

bool LooksLikeWebp(const QByteArray &bytes)
{
    return SniffPicture(bytes) == PictureKind::Webp;
}

PictureDecodeResult DecodeWebp(const QByteArray &bytes, const ChoosePictureSize &chooseSize,
                               const PictureLimits &limits)
{
    auto stop = [&] { return Stopped(limits); };
    if (stop())
        return PictureCancelled();
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    // Both data and size are redirected to the first frame's bytes when the file is an animation.
    size_t size = size_t(bytes.size());

    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return PictureFailure(PictureDecodeResult::Failed, QStringLiteral("libwebp does not match its header"));
    VP8StatusCode status = WebPGetFeatures(data, size, &config.input);
    if (status != VP8_STATUS_OK)
        return PictureFailure(PictureDecodeResult::Failed, statusText(status));

    PictureDecodeResult r;
    PictureHeader &header = r.header;
    header.size = QSize(config.input.width, config.input.height);
    header.alpha = config.input.has_alpha != 0;
    header.animated = config.input.has_animation != 0;

    // The extended format's chunks: EXIF, and an animation's first frame.
    std::unique_ptr<WebPDemuxer, DemuxDelete> demux;
    // Offset 12 is the tag of the first chunk, after "RIFF", a four-byte length and "WEBP". Plain
    // lossy or lossless files have another tag there and skip the demuxer.
    if (bytes.mid(12, 4) == "VP8X") {
        const WebPData whole{data, size};
        demux.reset(WebPDemux(&whole));
    }
    if (demux) {
        WebPChunkIterator chunk;
        if (WebPDemuxGetChunk(demux.get(), "EXIF", 1, &chunk)) {
            // QByteArray copies the chunk here, so the EXIF data stays valid after the iterator is
            // released.
            r.exif = NormalizedExif(
                QByteArray(reinterpret_cast<const char *>(chunk.chunk.bytes), qsizetype(chunk.chunk.size)));
            WebPDemuxReleaseChunkIterator(&chunk);
            header.orientation = ExifOrientation(r.exif);
        }
    }
    // The incremental decoder takes a single picture, so it gets the frame's fragment instead of
    // the file. The fragment points into the caller's bytes and survives the iterator's release.
    // Reading the features again replaces the canvas size with the frame's, which may be smaller,
    // and sets the format used in the memory estimate.
    if (header.animated) {
        WebPIterator frame;
        if (!demux || !WebPDemuxGetFrame(demux.get(), 1, &frame))
            return PictureFailure(PictureDecodeResult::Failed,
                                  QStringLiteral("the animation has no readable first frame"), header);
        data = frame.fragment.bytes;
        size = frame.fragment.size;
        WebPDemuxReleaseIterator(&frame);
        status = WebPGetFeatures(data, size, &config.input);
        if (status != VP8_STATUS_OK)
            return PictureFailure(PictureDecodeResult::Failed, statusText(status), header);
        header.size = QSize(config.input.width, config.input.height);
        header.alpha = config.input.has_alpha != 0;
    }
    if (header.size.isEmpty())
        return PictureFailure(PictureDecodeResult::Failed, QStringLiteral("the picture has no size"), header);

    const QSize wanted = chooseSize(header);
    if (wanted.isEmpty())
        return PictureFailure(PictureDecodeResult::TooCostly, QStringLiteral("the picture was refused"), header);
    // Both sides must shrink: from 4000 x 3000, a wish for 1000 x 750 is scaled, but 4000 x 750
    // decodes at the stored size.
    const bool scale = wanted.width() < header.size.width() && wanted.height() < header.size.height();
    const QSize out = scale ? wanted : header.size;
    // Lossy pictures are decoded a few rows at a time (the alpha plane whole);
    // lossless ones into a whole-picture buffer of their own first.
    const qint64 stored = qint64(header.size.width()) * header.size.height();
    // Format 2 is lossless. A lossless 4000 x 3000 picture with alpha scaled to 1000 x 750 needs
    // 3,000,000 + 48,000,000 + 12,000,000 = 63,000,000 bytes. The qint64 casts keep the products
    // from overflowing int.
    const qint64 need = qint64(out.width()) * out.height() * 4 + (config.input.format == 2 ? stored * 4 : 0) +
                        (header.alpha ? stored : 0);
    if (limits.maxMemoryBytes > 0 && need > limits.maxMemoryBytes)
        return PictureFailure(PictureDecodeResult::TooCostly, DecodeMemoryTooLarge(need, limits.maxMemoryBytes),
                              header);

    QImage image(out, header.alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull())
        return PictureFailure(PictureDecodeResult::Failed,
                              QStringLiteral("no memory for a %1 x %2 picture").arg(out.width()).arg(out.height()),
                              header);
    // Qt's 0xAARRGGBB words: B, G, R, A in memory on a little-endian machine.
    const bool little = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    // The modes with a lower-case "a" premultiply the colours, matching the image format chosen
    // above.
    config.output.colorspace = header.alpha ? (little ? MODE_bgrA : MODE_Argb) : (little ? MODE_BGRA : MODE_ARGB);
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.bits();
    config.output.u.RGBA.stride = int(image.bytesPerLine());
    config.output.u.RGBA.size = size_t(image.sizeInBytes());
    if (scale) {
        config.options.use_scaling = 1;
        config.options.scaled_width = out.width();
        config.options.scaled_height = out.height();
    }

    std::unique_ptr<WebPIDecoder, IDecoderDelete> decoder(WebPIDecode(nullptr, 0, &config));
    if (!decoder)
        return PictureFailure(PictureDecodeResult::Failed, QStringLiteral("no memory for a WebP decoder"), header);
    // WebPIUpdate wants the whole buffer from its start each time, so fed is a running total, not
    // a slice length: 150,000 bytes go in as 65,536, 131,072 and 150,000.
    for (size_t fed = std::min(Slice, size);; fed = std::min(fed + Slice, size)) {
        status = WebPIUpdate(decoder.get(), data, fed);
        if (status == VP8_STATUS_OK)
            break;
        if (status != VP8_STATUS_SUSPENDED)
            return PictureFailure(PictureDecodeResult::Failed, statusText(status), header);
        // Still suspended with every byte handed over means the file is truncated; without this
        // test the loop would never end.
        if (fed == size)
            return PictureFailure(PictureDecodeResult::Failed, statusText(VP8_STATUS_NOT_ENOUGH_DATA), header);
        if (stop())
            return PictureCancelled(header);
    }
    decoder.reset();
    // Pixels in external memory are left alone by this call, so the image keeps its buffer.
    WebPFreeDecBuffer(&config.output);
    r.status = PictureDecodeResult::Ok;
    r.image = std::move(image);
    return r;
}

} // namespace orb
