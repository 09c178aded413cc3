/*
 * Builds pictures in code and turns them into the bytes of a WebP, PNG, AVIF or HEIC file, without
 * touching the disk. A picture from Quarters or Noise goes to one of the encoders, with the EXIF
 * block from ExifWithOrientation in its Encoding when the file should carry one. The RIFF
 * containers of extended and animated WebP are put together by hand around what libwebp returns,
 * while libavif and libheif write their own containers. An encoder that can't do its work returns
 * an empty array and puts the reason in `why`, which must point to a string.
 */
#include "PhotoEncoders.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QtEndian>

#include <avif/avif.h>
#include <libheif/heif.h>
#include <memory>
#include <webp/encode.h>

namespace orb::test {

namespace {

QByteArray le32(quint32 v)
{
    // The four bytes must exist before the number is written into them: 10 becomes 0A 00 00 00.
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// An RGB888 copy of the picture, rows packed.
QImage rgb888(const QImage &image)
{
    return image.convertToFormat(QImage::Format_RGB888);
}

// libheif's output callback. `out` is the user pointer given to heif_context_write, here the
// QByteArray that collects the file. Appending keeps the bytes in order however many calls they
// arrive in.
heif_error writeTo(heif_context *, const void *data, size_t size, void *out)
{
    static_cast<QByteArray *>(out)->append(static_cast<const char *>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

} // namespace

QByteArray ExifWithOrientation(int orientation)
{
    // Little-endian TIFF: header, IFD0 at 8 with one entry, no next IFD.
    QByteArray b("Exif\0\0II*\0", 10);
    // Offsets count from the TIFF header, not from "Exif", so 8 is the byte right after this
    // field. Lengths are given with the literals because the data holds zero bytes, which would
    // otherwise end the string early.
    b += le32(8);
    b += QByteArray("\x01\x00", 2);         // one entry
    b += QByteArray("\x12\x01\x03\x00", 4); // Orientation, SHORT
    b += le32(1);                           // one of them
    // A SHORT sits at the front of the four-byte value field, low byte first, so orientation 6 is
    // 06 00 00 00. Only one byte of the number is kept, enough for 1 to 8.
    b += QByteArray(1, char(orientation)) + QByteArray(3, '\0');
    b += le32(0);
    return b;
}

QImage Quarters(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Integer halves: in a picture 5 wide, columns 0 and 1 are left and 2 to 4 are right.
            const bool right = x >= w / 2, below = y >= h / 2;
            image.setPixel(x, y,
                           below ? (right ? qRgb(255, 255, 255) : qRgb(0, 0, 255))
                                 : (right ? qRgb(0, 255, 0) : qRgb(255, 0, 0)));
        }
    return image;
}

QImage Noise(int w, int h, quint32 seed)
{
    // The same seed gives the same picture on each run.
    QRandomGenerator random(seed);
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, 0xFF000000u | (random.generate() & 0xFFFFFFu));
    return image;
}

QByteArray EncodeWebp(const QImage &image, const Encoding &how, QString *why)
{
    uint8_t *out = nullptr;
    size_t size = 0;
    if (image.hasAlphaChannel()) {
        const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
        // QImage pads its rows to a multiple of four bytes, so the encoder needs the real row
        // length: 5 RGB888 pixels take 15 bytes but the rows lie 16 apart.
        const int stride = int(rgba.bytesPerLine());
        size = how.lossless ? WebPEncodeLosslessRGBA(rgba.constBits(), rgba.width(), rgba.height(), stride, &out)
                            : WebPEncodeRGBA(rgba.constBits(), rgba.width(), rgba.height(), stride, 95.0f, &out);
    } else {
        const QImage rgb = rgb888(image);
        const int stride = int(rgb.bytesPerLine());
        size = how.lossless ? WebPEncodeLosslessRGB(rgb.constBits(), rgb.width(), rgb.height(), stride, &out)
                            : WebPEncodeRGB(rgb.constBits(), rgb.width(), rgb.height(), stride, 95.0f, &out);
    }
    // libwebp reports failure as a size of 0.
    if (size == 0) {
        *why = QStringLiteral("libwebp could not encode");
        return {};
    }
    // The array copies the bytes, so libwebp's buffer can be freed right after.
    const QByteArray simple(reinterpret_cast<const char *>(out), qsizetype(size));
    WebPFree(out);
    if (how.exif.isEmpty())
        return simple;
    // The extended format: a VP8X chunk saying EXIF follows, the picture's
    // chunk, then the EXIF chunk (the TIFF header onwards).
    const QByteArray tiff = how.exif.mid(6);
    QByteArray vp8x("VP8X", 4);
    // The payload is 10 bytes: 4 of flags, then 3 each for width and height, both stored less one.
    // A width of 40 is written as 39.
    vp8x += le32(10);
    vp8x += QByteArray("\x08\0\0\0", 4); // the EXIF flag
    vp8x += le32(quint32(image.width() - 1)).left(3) + le32(quint32(image.height() - 1)).left(3);
    QByteArray exif("EXIF", 4);
    exif += le32(quint32(tiff.size())) + tiff;
    // RIFF chunks start at even offsets. The pad byte is not counted in the chunk's own size, but
    // it is in the size of the whole file.
    if (tiff.size() % 2)
        exif += '\0';
    // The first 12 bytes of the simple file are "RIFF", its size and "WEBP". They are dropped and
    // written anew, since the size has changed; it counts from "WEBP" on.
    const QByteArray body = QByteArray("WEBP") + vp8x + simple.mid(12) + exif;
    return QByteArray("RIFF") + le32(quint32(body.size())) + body;
}

QByteArray EncodeAnimatedWebp(const QList<QImage> &frames, QString *why)
{
    auto le24 = [](int v) { return le32(quint32(v)).left(3); };
    // Tag, size, data, and a zero byte after data of odd length, which the size leaves out.
    auto chunk = [](const char *tag, const QByteArray &data) {
        return QByteArray(tag, 4) + le32(quint32(data.size())) + data + (data.size() % 2 ? QByteArray(1, '\0') : "");
    };
    // The first frame sets the canvas, so the list must not be empty.
    const QSize size = frames.value(0).size();
    QByteArray body = "WEBP";
    // VP8X with the animation flag, the canvas; ANIM: background, loops.
    body += chunk("VP8X", QByteArray("\x02\0\0\0", 4) + le24(size.width() - 1) + le24(size.height() - 1));
    // Four bytes of background colour and two of loop count; a count of 0 repeats for ever.
    body += chunk("ANIM", QByteArray(6, '\0'));
    for (const QImage &frame : frames) {
        // Written without EXIF, so that the result is in the simple format and what follows its
        // first 12 bytes can go into the frame. On failure `why` is already set.
        const QByteArray still = EncodeWebp(frame, {}, why);
        if (still.isEmpty())
            return {};
        // At 0, 0, the canvas's size, 100 ms; then the frame's own chunk.
        body += chunk("ANMF", le24(0) + le24(0) + le24(size.width() - 1) + le24(size.height() - 1) + le24(100) +
                                  QByteArray(1, '\0') + still.mid(12));
    }
    return QByteArray("RIFF") + le32(quint32(body.size())) + body;
}

QByteArray EncodePng(const QImage &image, const Encoding &, QString *why)
{
    QByteArray bytes;
    // The buffer writes straight into `bytes`. It has no file name to tell the format from, so
    // save is given "PNG".
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        *why = QStringLiteral("Qt could not write a PNG");
    return bytes;
}

QByteArray EncodeAvif(const QImage &image, const Encoding &how, QString *why)
{
    // libavif can be built with decoders alone; asking first tells that case apart from a failed
    // encode.
    if (!avifCodecName(AVIF_CODEC_CHOICE_AUTO, AVIF_CODEC_FLAG_CAN_ENCODE)) {
        *why = QStringLiteral("libavif has no AV1 encoder here");
        return {};
    }
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    std::unique_ptr<avifImage, void (*)(avifImage *)> picture(
        avifImageCreate(uint32_t(rgba.width()), uint32_t(rgba.height()), 8, AVIF_PIXEL_FORMAT_YUV444),
        avifImageDestroy);
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, picture.get());
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    // The cast is needed because the field is not const; the conversion to YUV only reads the
    // pixels. `rgba` must live until it is done.
    rgb.pixels = const_cast<uint8_t *>(rgba.constBits());
    rgb.rowBytes = uint32_t(rgba.bytesPerLine());
    if (avifImageRGBToYUV(picture.get(), &rgb) != AVIF_RESULT_OK) {
        *why = QStringLiteral("libavif could not convert the picture");
        return {};
    }
    // First: libavif sets irot and imir from the EXIF orientation here.
    if (!how.exif.isEmpty())
        avifImageSetMetadataExif(picture.get(), reinterpret_cast<const uint8_t *>(how.exif.constData()) + 6,
                                 size_t(how.exif.size() - 6));
    // Set after the EXIF, so a turn given here replaces the one derived from it. At 0 the picture
    // keeps what the EXIF brought.
    if (how.avifQuarters) {
        picture->transformFlags |= AVIF_TRANSFORM_IROT;
        picture->irot.angle = uint8_t(how.avifQuarters);
    }
    // Mode 0 is a real mirror, so "none" has to be negative.
    if (how.avifMirror >= 0) {
        picture->transformFlags |= AVIF_TRANSFORM_IMIR;
        picture->imir.mode = uint8_t(how.avifMirror);
    }
    std::unique_ptr<avifEncoder, void (*)(avifEncoder *)> encoder(avifEncoderCreate(), avifEncoderDestroy);
    encoder->speed = AVIF_SPEED_FASTEST;
    // Equal bounds fix the quantizer at 10 on a scale of 0 to 63, where lower means better
    // quality.
    encoder->minQuantizer = encoder->maxQuantizer = 10;
    avifRWData out = AVIF_DATA_EMPTY;
    const avifResult result = avifEncoderWrite(encoder.get(), picture.get(), &out);
    if (result != AVIF_RESULT_OK) {
        *why = QStringLiteral("libavif could not encode: %1").arg(avifResultToString(result));
        return {};
    }
    const QByteArray bytes(reinterpret_cast<const char *>(out.data), qsizetype(out.size));
    avifRWDataFree(&out);
    return bytes;
}

QByteArray EncodeHeic(const QImage &image, const Encoding &how, QString *why)
{
    std::unique_ptr<heif_context, void (*)(heif_context *)> context(heif_context_alloc(), heif_context_free);
    heif_encoder *rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code != heif_error_Ok) {
        *why = QStringLiteral("libheif has no HEVC encoder here");
        return {};
    }
    // Taken over only once the lookup has succeeded, so that it is released on every way out.
    std::unique_ptr<heif_encoder, void (*)(heif_encoder *)> encoder(rawEncoder, heif_encoder_release);
    heif_encoder_set_lossy_quality(encoder.get(), 95);
    // Transparency as libheif writes it: an alpha image beside the colours.
    const bool alpha = image.hasAlphaChannel();
    const QImage pixels = alpha ? image.convertToFormat(QImage::Format_RGBA8888) : rgb888(image);
    const int bytesPerPixel = alpha ? 4 : 3;
    heif_image *rawImage = nullptr;
    heif_image_create(image.width(), image.height(), heif_colorspace_RGB,
                      alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &rawImage);
    std::unique_ptr<heif_image, void (*)(const heif_image *)> picture(rawImage, heif_image_release);
    heif_image_add_plane(picture.get(), heif_channel_interleaved, image.width(), image.height(), 8);
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(picture.get(), heif_channel_interleaved, &stride);
    // Copied row by row because libheif chooses its own stride, which can differ from QImage's.
    // Only the pixels are copied, not the padding.
    for (int y = 0; y < pixels.height(); ++y)
        memcpy(plane + qsizetype(y) * stride, pixels.constScanLine(y), size_t(pixels.width()) * bytesPerPixel);
    std::unique_ptr<heif_encoding_options, void (*)(heif_encoding_options *)> options(heif_encoding_options_alloc(),
                                                                                      heif_encoding_options_free);
    // The enum's values are the EXIF orientations 1 to 8, so the number converts directly.
    options->image_orientation = heif_orientation(how.heifOrientation);
    heif_image_handle *handle = nullptr;
    const heif_error e = heif_context_encode_image(context.get(), picture.get(), encoder.get(), options.get(), &handle);
    if (e.code != heif_error_Ok) {
        *why = QStringLiteral("libheif could not encode: %1").arg(e.message);
        return {};
    }
    // The block goes in whole, with its "Exif" prefix, and needs the handle of the picture it
    // belongs to. That is why the handle is released only afterwards.
    if (!how.exif.isEmpty())
        heif_context_add_exif_metadata(context.get(), handle, how.exif.constData(), int(how.exif.size()));
    heif_image_handle_release(handle);
    QByteArray bytes;
    // The 1 is the version of the writer structure; `bytes` reaches writeTo as its `out`.
    heif_writer writer{1, writeTo};
    heif_context_write(context.get(), &writer, &bytes);
    return bytes;
}

} // namespace orb::test
