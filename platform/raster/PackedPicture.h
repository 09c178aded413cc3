#pragma once
// A picture kept small while nobody looks at it: its colours as a JPEG
// (quality 95, no chroma subsampling) and, where it has any, its alpha as a
// zlib-compressed plane of its own. A photo card of 900 x 600 takes about a
// tenth of its pixels' memory this way.
//
// Unpacking gives back a picture of the same size and format. The colours may
// differ from the packed ones by a few levels; the alpha is exact. Packing and
// unpacking touch nothing but their arguments, so any thread may run them.
#include <QByteArray>
#include <QImage>
#include <QSize>

#include <memory>

namespace orb {

class PackedPicture {
public:
    // Packs `image` (any format; kept as RGB32, ARGB32 or ARGB32 premultiplied,
    // the one of these that keeps what it holds). Null for a null image, or
    // when the encoder fails.
    static std::shared_ptr<const PackedPicture> Pack(const QImage &image);

    // The picture again; null only when there is no memory for it.
    QImage Unpack() const;

    QSize size() const { return m_size; }
    QImage::Format format() const { return m_format; }
    // Memory held by the packed form.
    qint64 bytes() const { return m_colour.size() + m_alpha.size(); }

private:
    QSize m_size;
    QImage::Format m_format = QImage::Format_RGB32;
    QByteArray m_colour; // JPEG of the colour channels
    QByteArray m_alpha;  // zlib of one alpha byte a pixel; empty when all opaque
};

} // namespace orb
