#include "platform/raster/Bitmap.h"

#include "platform/raster/Color.h"

namespace orb {

TBitmap::TBitmap(int width, int height) : m_image(width, height, QImage::Format_ARGB32_Premultiplied)
{
    m_image.fill(Qt::transparent);
}

TBitmap::TBitmap(const QImage &image) : m_image(image) {}

TBitmap TBitmap::Resized(int width, int height) const
{
    if (width <= 0 || height <= 0)
        return TBitmap();
    if (m_image.isNull())
        return TBitmap(width, height);
    if (m_image.width() == width && m_image.height() == height)
        return *this;
    return TBitmap(m_image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void TBitmap::SetSize(int width, int height)
{
    *this = Resized(width, height);
}

void TBitmap::Clear(TAlphaColor color)
{
    if (m_image.isNull())
        return;
    MakePaintable();
    m_image.fill(ToQColor(color));
}

TAlphaColor TBitmap::Pixel(int x, int y) const
{
    if (!m_image.valid(x, y))
        return 0;
    // pixel() hands back premultiplied values on premultiplied formats;
    // pixelColor() is straight alpha on every format. QRgb is AARRGGBB.
    const QRgb rgb = m_image.pixelColor(x, y).rgba();
    return qAlpha(rgb) == 0 ? 0 : static_cast<TAlphaColor>(rgb);
}

void TBitmap::MakePaintable()
{
    if (!m_image.isNull() && m_image.format() != QImage::Format_ARGB32_Premultiplied)
        m_image = m_image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace orb
