#pragma once
// A bitmap over QImage (implicitly shared, so copies are cheap until written).
// Pixels are kept as premultiplied ARGB32 once drawn on.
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

private:
    QImage m_image;
};

} // namespace orb
