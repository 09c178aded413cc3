#pragma once
// A bitmap over QImage (implicitly shared, so copies are cheap until written).
// Pixels are kept as premultiplied ARGB32 once drawn on.
#include "platform/scene/Types.h"

#include <QImage>

namespace orb {

class TBitmap {
public:
    TBitmap() = default;
    TBitmap(int width, int height);
    explicit TBitmap(const QImage &image);

    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }
    bool IsEmpty() const { return m_image.isNull(); }

    const QImage &image() const { return m_image; }
    QImage &image() { return m_image; }
    void setImage(const QImage &image) { m_image = image; }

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
    QImage m_image;
};

} // namespace orb
