/*
 * Holds a picture either as live pixels in m_image or as a packed form in m_packed, never both.
 * Pack moves it one way and Unpacked the other. Methods that touch pixels, such as Pixel and
 * MakePaintable, unpack first, even when const, so the state is mutable. QImage's cacheKey ties
 * the remembered packed form to the picture it belongs to, so writing to the pixels ends the
 * match.
 */
#include "platform/raster/Bitmap.h"

#include "platform/raster/Color.h"

namespace orb {

TBitmap::TBitmap(int width, int height) : m_image(width, height, QImage::Format_ARGB32_Premultiplied)
{
    // QImage leaves the pixels of a new image uninitialised, so they are cleared here.
    m_image.fill(Qt::transparent);
}

TBitmap::TBitmap(const QImage &image, std::shared_ptr<MipLevels> levels) : m_image(image), m_levels(std::move(levels))
{
}

std::shared_ptr<MipLevels> TBitmap::Levels() const
{
    if (m_packed || !m_levels || m_levels->taken() || !m_levels->serves(m_image))
        return nullptr;
    return m_levels;
}

std::shared_ptr<const PackedPicture> TBitmap::PackedForm() const
{
    if (m_packed)
        return m_packed;
    return m_lastPacked && !m_image.isNull() && m_image.cacheKey() == m_lastPackedKey ? m_lastPacked : nullptr;
}

bool TBitmap::Pack(std::shared_ptr<const PackedPicture> packed, qint64 key)
{
    // A picture written to since packing began has a new key and is refused before any member
    // changes.
    if (!packed || m_packed || m_image.isNull() || m_image.cacheKey() != key || packed->size() != m_image.size())
        return false;
    m_image = QImage();
    m_levels.reset(); // a packed bitmap gives its memory back
    m_packed = std::move(packed);
    return true;
}

void TBitmap::Unpacked(const QImage &picture, std::shared_ptr<MipLevels> levels) const
{
    if (!m_packed)
        return;
    m_image = picture;
    m_levels = std::move(levels);
    m_lastPacked = std::move(m_packed);
    m_packed.reset();
    m_lastPackedKey = m_image.cacheKey();
    // No memory to unpack: the packed form is kept, so nothing is lost.
    if (m_image.isNull())
        m_packed = std::move(m_lastPacked);
}

TBitmap TBitmap::Resized(int width, int height) const
{
    if (width <= 0 || height <= 0)
        return TBitmap();
    if (IsEmpty())
        return TBitmap(width, height);
    // The copy shares the pixels, or stays packed, since Width and Height answer without
    // unpacking.
    if (Width() == width && Height() == height)
        return *this;
    return TBitmap(image().scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void TBitmap::SetSize(int width, int height)
{
    *this = Resized(width, height);
}

void TBitmap::Clear(TAlphaColor color)
{
    if (IsEmpty())
        return;
    MakePaintable();
    m_image.fill(ToQColor(color));
}

TAlphaColor TBitmap::Pixel(int x, int y) const
{
    unpack();
    // A null image has no valid position, so an empty bitmap, or one that could not be unpacked,
    // reads as 0.
    if (!m_image.valid(x, y))
        return 0;
    // pixel() hands back premultiplied values on premultiplied formats;
    // pixelColor() is straight alpha on every format. QRgb is AARRGGBB.
    const QRgb rgb = m_image.pixelColor(x, y).rgba();
    return qAlpha(rgb) == 0 ? 0 : static_cast<TAlphaColor>(rgb);
}

void TBitmap::MakePaintable()
{
    unpack();
    if (!m_image.isNull() && m_image.format() != QImage::Format_ARGB32_Premultiplied)
        m_image = m_image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace orb
