#include "platform/raster/Bitmap.h"

namespace orb {

TBitmap::TBitmap(int width, int height)
    : m_image(width, height, QImage::Format_ARGB32_Premultiplied)
{
    m_image.fill(Qt::transparent);
}

TBitmap::TBitmap(const QImage &image) : m_image(image) {}

} // namespace orb
