#include "platform/raster/JpegDecoder.h"

#include "platform/raster/Exif.h"
#include "platform/raster/JpegScans.h"

#include <QLoggingCategory>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>

extern "C" {
#include <jpeglib.h>
}

namespace orb {

Q_LOGGING_CATEGORY(lcDecode, "orbelin.decode", QtInfoMsg)

namespace {

// Everything a decode touches after its jump point lives here, on the heap, so
// that nothing the error path reads is a local changed after setjmp.
struct Decode {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    const JpegLimits *limits = nullptr;
    JpegHeader header;
    JpegDecodeResult::Status status = JpegDecodeResult::Failed;
    QString error;
    QImage image;
    std::unique_ptr<unsigned char[]> cmykRow;
    QByteArray withoutUnusedScans; // what the library reads when scans were left out
};

Decode *decodeOf(j_common_ptr c)
{
    return static_cast<Decode *>(c->client_data);
}

// Records why the decode ends. Called as its own statement before jumpOut, so
// that no temporary of the caller lives across the jump (it would never be
// destroyed).
void note(Decode *d, JpegDecodeResult::Status status, QString why)
{
    d->status = status;
    d->error = std::move(why);
}

[[noreturn]] void jumpOut(Decode *d)
{
    std::longjmp(d->jump, 1);
}

QString messageOf(j_common_ptr c)
{
    char text[JMSG_LENGTH_MAX] = {};
    (*c->err->format_message)(c, text);
    return QString::fromLatin1(text);
}

void onError(j_common_ptr c)
{
    Decode *d = decodeOf(c);
    d->error = messageOf(c);
    d->status = JpegDecodeResult::Failed;
    std::longjmp(d->jump, 1);
}

void onMessage(j_common_ptr c)
{
    if (lcDecode().isDebugEnabled())
        qCDebug(lcDecode).noquote() << messageOf(c);
}

void onProgress(j_common_ptr c)
{
    Decode *d = decodeOf(c);
    const auto *cinfo = reinterpret_cast<j_decompress_ptr>(c);
    if (d->limits->maxScans > 0 && cinfo->input_scan_number > d->limits->maxScans) {
        note(d, JpegDecodeResult::TooCostly, QStringLiteral("more than %1 progressive scans").arg(d->limits->maxScans));
        jumpOut(d);
    }
    if (d->limits->cancelled && d->limits->cancelled()) {
        note(d, JpegDecodeResult::Cancelled, QStringLiteral("the decode was cancelled"));
        jumpOut(d);
    }
}

qint64 roundUp(qint64 v, qint64 m)
{
    return m > 0 ? (v + m - 1) / m * m : v;
}

// The whole-picture coefficient arrays that a multi-scan picture needs, as the
// library sizes them (each component's blocks rounded up to its sampling).
qint64 coefficientBytes(const jpeg_decompress_struct &cinfo)
{
    if (!jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&cinfo)))
        return 0;
    qint64 total = 0;
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info &c = cinfo.comp_info[i];
        total += roundUp(c.width_in_blocks, c.h_samp_factor) * roundUp(c.height_in_blocks, c.v_samp_factor) * DCTSIZE2 *
                 qint64(sizeof(JCOEF));
    }
    return total;
}

ExifFacts exifOf(const jpeg_decompress_struct &cinfo)
{
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1)
            continue;
        const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char *>(m->data), m->data_length);
        if (data.startsWith(QByteArrayLiteral("Exif\0\0")))
            return ReadExif(data);
    }
    return {};
}

// Adobe's CMYK JPEGs store the inks inverted; Photoshop writes them so, and
// that is what CMYK photos in the wild are.
void cmykToRgb32(const unsigned char *in, QRgb *out, int width)
{
    for (int x = 0; x < width; ++x, in += 4) {
        const unsigned k = in[3];
        out[x] = qRgb(int(k * in[0] / 255), int(k * in[1] / 255), int(k * in[2] / 255));
    }
}

// A component drawn at 1/8 of its size is made of its DC coefficients alone.
// When some are, a progressive picture can be read again without the scans
// that carry only their AC coefficients: the pixels are the same, and for a
// photo most of the file is never decoded. True when d->withoutUnusedScans
// holds those bytes; bytes that cannot be taken apart so are read as they are.
// Calls nothing in the library that could jump out, so its locals are gone
// before the caller reads the bytes again.
bool leaveOutUnusedScans(Decode *d, const QByteArray &bytes)
{
    QList<int> dcOnly;
    for (int i = 0; i < d->cinfo.num_components; ++i) {
        const jpeg_component_info &c = d->cinfo.comp_info[i];
#if JPEG_LIB_VERSION >= 70
        const int scaled = c.DCT_h_scaled_size == c.DCT_v_scaled_size ? c.DCT_h_scaled_size : DCTSIZE;
#else
        const int scaled = c.DCT_scaled_size;
#endif
        if (scaled == 1)
            dcOnly.append(c.component_id);
    }
    if (dcOnly.isEmpty())
        return false;
    QByteArray fewer = JpegWithoutScans(bytes, [&](const JpegScanHeader &scan) {
        return scan.spectralStart > 0 &&
               std::all_of(scan.components.begin(), scan.components.end(), [&](int id) { return dcOnly.contains(id); });
    });
    if (fewer.isEmpty() || fewer.size() == bytes.size())
        return false;
    d->withoutUnusedScans = std::move(fewer);
    return true;
}

} // namespace

bool LooksLikeJpeg(const QByteArray &bytes)
{
    return bytes.size() >= 3 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8 && uchar(bytes[2]) == 0xFF;
}

int ExifOrientation(const QByteArray &app1)
{
    return app1.startsWith(QByteArrayLiteral("Exif\0\0")) ? ReadExif(app1).orientation : 1;
}

JpegDecodeResult DecodeJpeg(const QByteArray &bytes, const std::function<int(const JpegHeader &)> &chooseScale,
                            const JpegLimits &limits)
{
    if (!LooksLikeJpeg(bytes)) {
        JpegDecodeResult r;
        r.error = QStringLiteral("not a JPEG file");
        return r;
    }
    const auto d = std::make_unique<Decode>();
    d->limits = &limits;
    d->cinfo.err = jpeg_std_error(&d->errors);
    d->errors.error_exit = onError;
    d->errors.output_message = onMessage;
    d->cinfo.client_data = d.get();
    jpeg_create_decompress(&d->cinfo);

    if (setjmp(d->jump)) {
        // An error, a limit or a cancel: the library's memory goes with it.
        jpeg_destroy_decompress(&d->cinfo);
        JpegDecodeResult r;
        r.status = d->status;
        r.error = d->error;
        r.header = d->header;
        return r;
    }

    jpeg_mem_src(&d->cinfo, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_save_markers(&d->cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&d->cinfo, TRUE);

    JpegHeader &h = d->header;
    h.size = QSize(int(d->cinfo.image_width), int(d->cinfo.image_height));
    h.components = d->cinfo.num_components;
    h.progressive = jpeg_has_multiple_scans(&d->cinfo);
    const ExifFacts exif = exifOf(d->cinfo);
    h.orientation = exif.orientation;
    h.taken = exif.taken;
    h.coefficientBytes = coefficientBytes(d->cinfo);

    const int denominator = chooseScale(h);
    if (denominator == 0) {
        note(d.get(), JpegDecodeResult::TooCostly, QStringLiteral("the picture was refused"));
        jumpOut(d.get());
    }
    const bool cmyk = d->cinfo.num_components == 4;
    auto setOutput = [&] {
        d->cinfo.scale_num = 1;
        d->cinfo.scale_denom = (denominator == 2 || denominator == 4 || denominator == 8) ? denominator : 1;
        if (cmyk)
            d->cinfo.out_color_space = JCS_CMYK;
        else
            d->cinfo.out_color_space = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;
        jpeg_calc_output_dimensions(&d->cinfo);
    };
    setOutput();
    if (h.progressive && leaveOutUnusedScans(d.get(), bytes)) {
        jpeg_abort_decompress(&d->cinfo);
        jpeg_mem_src(&d->cinfo, reinterpret_cast<const unsigned char *>(d->withoutUnusedScans.constData()),
                     static_cast<unsigned long>(d->withoutUnusedScans.size()));
        jpeg_read_header(&d->cinfo, TRUE);
        setOutput();
        // The left-out coefficients stay zero; guessed ones would change
        // nothing at 1/8 but cost time, and the picture is then exactly the
        // whole file's.
        d->cinfo.do_block_smoothing = FALSE;
    }

    const int width = int(d->cinfo.output_width), height = int(d->cinfo.output_height);
    const qint64 pictureBytes = qint64(width) * height * 4;
    const qint64 need = h.coefficientBytes + pictureBytes;
    if (limits.maxMemoryBytes > 0) {
        if (need > limits.maxMemoryBytes) {
            note(d.get(), JpegDecodeResult::TooCostly,
                 QStringLiteral("decoding needs %1 MB, more than the %2 MB allowed")
                     .arg(need >> 20)
                     .arg(limits.maxMemoryBytes >> 20));
            jumpOut(d.get());
        }
        // The library's own buffers get what the picture leaves; past that it
        // would need a backing store, which it does not have, and stops.
        d->cinfo.mem->max_memory_to_use = long(limits.maxMemoryBytes - pictureBytes);
    }
    d->progress.progress_monitor = onProgress;
    d->cinfo.progress = &d->progress;

    d->image = QImage(width, height, QImage::Format_RGB32);
    if (d->image.isNull()) {
        note(d.get(), JpegDecodeResult::Failed,
             QStringLiteral("no memory for a %1 x %2 picture").arg(width).arg(height));
        jumpOut(d.get());
    }
    if (cmyk)
        d->cmykRow.reset(new unsigned char[std::size_t(width) * 4]);

    jpeg_start_decompress(&d->cinfo);
    // Straight into the picture's rows, several at a time (CMYK through a row
    // of its own, turned into RGB).
    constexpr int Batch = 16;
    JSAMPROW rows[Batch];
    uchar *const bits = d->image.bits();
    const qsizetype stride = d->image.bytesPerLine();
    while (d->cinfo.output_scanline < d->cinfo.output_height) {
        const int y = int(d->cinfo.output_scanline);
        const int want = cmyk ? 1 : std::min(Batch, height - y);
        for (int i = 0; i < want; ++i)
            rows[i] = cmyk ? d->cmykRow.get() : bits + (y + i) * stride;
        if (jpeg_read_scanlines(&d->cinfo, rows, JDIMENSION(want)) == 0) {
            note(d.get(), JpegDecodeResult::Failed, QStringLiteral("the picture data ended early"));
            jumpOut(d.get());
        }
        if (cmyk)
            cmykToRgb32(d->cmykRow.get(), reinterpret_cast<QRgb *>(bits + y * stride), width);
    }
    // Every row is there; what follows the picture in the file does not matter.
    jpeg_destroy_decompress(&d->cinfo);

    JpegDecodeResult r;
    r.status = JpegDecodeResult::Ok;
    r.header = d->header;
    r.image = std::move(d->image);
    return r;
}

} // namespace orb
