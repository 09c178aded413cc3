#pragma once
// A bitmap over QImage (implicitly shared, so copies are cheap until written).
// Pixels are kept as premultiplied ARGB32 once drawn on.
//
// A bitmap nobody looks at for a while (its window is hidden) can be packed:
// its pixels give way to a PackedPicture, and the first call that wants the
// picture unpacks it again; its size still answers without unpacking. A
// bitmap remembers the packed form of the picture it unpacked, so packing it
// again while that picture is unchanged costs nothing and loses nothing more.
// Like the scene it belongs to, a bitmap is used by one thread only.
//
// A bitmap may carry the mip levels made for its picture where the picture
// was made (MipChain.h); the texture cache takes them from it at upload. They
// count only while the bitmap holds that very picture, untouched.
#include "platform/base/Types.h"
#include "platform/raster/MipChain.h"
#include "platform/raster/PackedPicture.h"

#include <QImage>

#include <memory>

namespace orb {

class TBitmap {
public:
    TBitmap() = default;
    TBitmap(int width, int height);
    explicit TBitmap(const QImage &image, std::shared_ptr<MipLevels> levels = nullptr);

    int Width() const { return m_packed ? m_packed->size().width() : m_image.width(); }
    int Height() const { return m_packed ? m_packed->size().height() : m_image.height(); }
    bool IsEmpty() const { return !m_packed && m_image.isNull(); }

    const QImage &image() const
    {
        unpack();
        return m_image;
    }
    QImage &image()
    {
        unpack();
        return m_image;
    }
    void setImage(const QImage &image)
    {
        m_packed.reset();
        m_lastPacked.reset();
        m_levels.reset();
        m_image = image;
    }

    // The mip levels made for the picture held now, when they came with it
    // and have not been taken; null otherwise (a packed bitmap has none).
    std::shared_ptr<MipLevels> Levels() const;

    // Packing. The packed form of the picture now held, when one is known:
    // the bitmap is packed, or its picture is the one it last unpacked.
    std::shared_ptr<const PackedPicture> PackedForm() const;
    // Packs the bitmap into `packed`, which must be the packed form of the
    // picture it holds, whose QImage::cacheKey() was `key` (packing takes a
    // while, on another thread). False, changing nothing, when the bitmap holds
    // another picture by now.
    bool Pack(std::shared_ptr<const PackedPicture> packed, qint64 key);
    bool IsPacked() const { return m_packed != nullptr; }
    // Unpacks the bitmap into `picture`, unpacked from its packed form already
    // (several bitmaps that share a packed picture share the unpacked one
    // too), with the mip levels made for it, if any. A null picture (no
    // memory) leaves it packed.
    void Unpacked(const QImage &picture, std::shared_ptr<MipLevels> levels = nullptr) const;

    // A copy scaled to exactly width x height (aspect ratio not kept) with
    // smooth filtering. An empty bitmap yields a transparent one of that size;
    // a non-positive size yields an empty bitmap.
    TBitmap Resized(int width, int height) const;
    // Resized() in place.
    void SetSize(int width, int height);

    // Fills every pixel with the colour (alpha included, no blending).
    void Clear(TAlphaColor color);

    // The pixel as non-premultiplied ARGB; 0 outside the bitmap. A fully
    // transparent pixel reads as 0 whatever colour was written.
    TAlphaColor Pixel(int x, int y) const;

    // Converts the pixels to premultiplied ARGB32 so a QPainter can draw on
    // them with alpha. Every drawing helper calls this first.
    void MakePaintable();

private:
    void unpack() const
    {
        if (m_packed)
            Unpacked(m_packed->Unpack());
    }

    mutable QImage m_image;
    // Set while packed: the pixels are here, m_image is null.
    mutable std::shared_ptr<const PackedPicture> m_packed;
    // The packed form of the picture last unpacked, and that picture's key.
    mutable std::shared_ptr<const PackedPicture> m_lastPacked;
    mutable qint64 m_lastPackedKey = 0;
    // The mip levels that came with the picture (see Levels()).
    mutable std::shared_ptr<MipLevels> m_levels;
};

} // namespace orb
