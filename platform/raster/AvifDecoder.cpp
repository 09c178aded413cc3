#include "platform/raster/AvifDecoder.h"

#include "platform/raster/JpegDecoder.h"
#include "platform/raster/PictureKind.h"

#include <avif/avif.h>
#include <memory>

namespace orb {

namespace {

// The largest side libavif is allowed to read at all; the pixel and memory
// bounds are the caller's.
constexpr uint32_t MaxSide = 65535;

PictureDecodeResult libraryFailure(avifResult result, const avifDecoder *decoder, const PictureHeader &header = {})
{
    QString why = QString::fromUtf8(avifResultToString(result));
    if (decoder && decoder->diag.error[0])
        why += QStringLiteral(": ") + QString::fromUtf8(decoder->diag.error);
    return PictureFailure(PictureDecodeResult::Failed, why, header);
}

struct DecoderDestroy {
    void operator()(avifDecoder *d) const { avifDecoderDestroy(d); }
};

// Bytes a pixel of the coded planes takes, twice over: the AV1 decoder's frame
// and libavif's copy of it.
qint64 codedBytesTwice(const avifImage *image, bool alpha)
{
    qint64 halves = 3; // 4:2:0
    switch (image->yuvFormat) {
    case AVIF_PIXEL_FORMAT_YUV444: halves = 6; break;
    case AVIF_PIXEL_FORMAT_YUV422: halves = 4; break;
    case AVIF_PIXEL_FORMAT_YUV400: halves = 2; break;
    default: break;
    }
    if (alpha)
        halves += 2;
    return (image->depth > 8 ? 2 : 1) * halves;
}

} // namespace

bool LooksLikeAvif(const QByteArray &bytes)
{
    return SniffPicture(bytes) == PictureKind::Avif;
}

int OrientationOfTransforms(int quarterTurns, int mirrorMode)
{
    // Turning anticlockwise by 0, 1, 2, 3 quarters is EXIF 1, 8, 3, 6; the
    // mirror after it is a flip of the turned picture.
    static constexpr int turned[4] = {1, 8, 3, 6};
    // [turn][mode]: mode 0 exchanges top and bottom, 1 left and right.
    static constexpr int mirrored[4][2] = {{4, 2}, {5, 7}, {2, 4}, {7, 5}};
    const int q = ((quarterTurns % 4) + 4) % 4;
    if (mirrorMode != 0 && mirrorMode != 1)
        return turned[q];
    return mirrored[q][mirrorMode];
}

PictureDecodeResult DecodeAvif(const QByteArray &bytes, const ChoosePictureSize &chooseSize,
                               const PictureLimits &limits)
{
    auto stop = [&] { return Stopped(limits); };
    if (stop())
        return PictureCancelled();
    std::unique_ptr<avifDecoder, DecoderDestroy> decoder(avifDecoderCreate());
    if (!decoder)
        return PictureFailure(PictureDecodeResult::Failed, QStringLiteral("no memory for an AVIF decoder"));
    decoder->imageDimensionLimit = MaxSide;
    decoder->ignoreXMP = AVIF_TRUE;
    // Photos written without the properties the format made mandatory late
    // (pixi, for one) still show.
    decoder->strictFlags = AVIF_STRICT_DISABLED;
    // The bytes outlive the decoder.
    avifResult result = avifDecoderSetIOMemory(decoder.get(), reinterpret_cast<const uint8_t *>(bytes.constData()),
                                               size_t(bytes.size()));
    if (result != AVIF_RESULT_OK)
        return libraryFailure(result, decoder.get());
    result = avifDecoderParse(decoder.get());
    if (result != AVIF_RESULT_OK)
        return libraryFailure(result, decoder.get());

    PictureDecodeResult r;
    PictureHeader &header = r.header;
    const avifImage *image = decoder->image;
    header.size = QSize(int(image->width), int(image->height));
    header.alpha = decoder->alphaPresent != 0;
    header.animated = decoder->imageCount > 1;
    if (image->exif.size > 0)
        r.exif =
            NormalizedExif(QByteArray(reinterpret_cast<const char *>(image->exif.data), qsizetype(image->exif.size)));
    // The file's own transforms say how it stands; EXIF only when it has none.
    const bool turns = image->transformFlags & AVIF_TRANSFORM_IROT;
    const bool mirrors = image->transformFlags & AVIF_TRANSFORM_IMIR;
    if (turns || mirrors)
        header.orientation = OrientationOfTransforms(turns ? image->irot.angle : 0, mirrors ? image->imir.mode : -1);
    else
        header.orientation = ExifOrientation(r.exif);
    if (header.size.isEmpty())
        return PictureFailure(PictureDecodeResult::Failed, QStringLiteral("the picture has no size"), header);

    const QSize wanted = chooseSize(header);
    if (wanted.isEmpty())
        return PictureFailure(PictureDecodeResult::TooCostly, QStringLiteral("the picture was refused"), header);
    const qint64 pixels = qint64(header.size.width()) * header.size.height();
    const qint64 need = pixels * 4 + pixels * codedBytesTwice(image, header.alpha);
    if (limits.maxMemoryBytes > 0 && need > limits.maxMemoryBytes)
        return PictureFailure(PictureDecodeResult::TooCostly, DecodeMemoryTooLarge(need, limits.maxMemoryBytes),
                              header);
    if (stop())
        return PictureCancelled(header);

    result = avifDecoderNextImage(decoder.get());
    if (result != AVIF_RESULT_OK)
        return libraryFailure(result, decoder.get(), header);
    image = decoder->image;
    if (QSize(int(image->width), int(image->height)) != header.size)
        return PictureFailure(PictureDecodeResult::Failed, QStringLiteral("the picture's size changed while decoding"),
                              header);
    if (stop())
        return PictureCancelled(header);

    QImage picture(header.size, header.alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (picture.isNull())
        return PictureFailure(
            PictureDecodeResult::Failed,
            QStringLiteral("no memory for a %1 x %2 picture").arg(header.size.width()).arg(header.size.height()),
            header);
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image);
    // Qt's 0xAARRGGBB words: B, G, R, A in memory on a little-endian machine.
    // Without transparency libavif fills the alpha bytes opaque.
    rgb.format = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? AVIF_RGB_FORMAT_BGRA : AVIF_RGB_FORMAT_ARGB;
    rgb.depth = 8;
    rgb.alphaPremultiplied = header.alpha ? AVIF_TRUE : AVIF_FALSE;
    rgb.pixels = picture.bits();
    rgb.rowBytes = uint32_t(picture.bytesPerLine());
    result = avifImageYUVToRGB(image, &rgb);
    if (result != AVIF_RESULT_OK)
        return libraryFailure(result, decoder.get(), header);
    r.status = PictureDecodeResult::Ok;
    r.image = std::move(picture);
    return r;
}

} // namespace orb
