/*
 * Makes ever smaller copies of a picture by averaging 2 x 2 pixel blocks until one pixel is left.
 * MipLevels::Of keeps them with the base's cache key and size; take moves the levels out, after
 * which sizes and bytes report nothing.
 */
#include "platform/raster/MipChain.h"

#include <algorithm>
#include <utility>

namespace orb {

QImage HalfSize(const QImage &image)
{
    const int w = image.width(), h = image.height();
    // Odd sides round down, so a width of 5 gives 2 and the last column is not read. A side of 1
    // stays 1, and the clamps below then read the same pixel twice.
    QImage half(std::max(1, w / 2), std::max(1, h / 2), image.format());
    if (image.isNull() || half.isNull())
        return {};
    for (int y = 0; y < half.height(); ++y) {
        const auto *row0 = reinterpret_cast<const quint32 *>(image.constScanLine(std::min(2 * y, h - 1)));
        const auto *row1 = reinterpret_cast<const quint32 *>(image.constScanLine(std::min(2 * y + 1, h - 1)));
        auto *out = reinterpret_cast<quint32 *>(half.scanLine(y));
        for (int x = 0; x < half.width(); ++x) {
            const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
            const quint32 p[4] = {row0[x0], row0[x1], row1[x0], row1[x1]};
            // Two channels at a time, 16 bits apart: four bytes and the
            // rounding add up to at most 1022, so no channel spills over.
            quint32 lo = 0x00020002, hi = 0x00020002;
            // Channel values 10, 11, 12 and 14 with the rounding 2 sum to 49, and 49 >> 2 is 12.
            // The mask afterwards clears bits shifted down from the channel above.
            for (quint32 v : p) {
                lo += v & 0x00FF00FF;
                hi += (v >> 8) & 0x00FF00FF;
            }
            out[x] = ((lo >> 2) & 0x00FF00FF) | (((hi >> 2) & 0x00FF00FF) << 8);
        }
    }
    return half;
}

std::vector<QImage> MakeMipChain(const QImage &base)
{
    std::vector<QImage> levels;
    QImage level = base;
    // The base itself is not in the list: 5 x 3 gives 2 x 1 and 1 x 1, and a 1 x 1 base gives no
    // levels.
    while (!level.isNull() && (level.width() > 1 || level.height() > 1)) {
        level = HalfSize(level);
        levels.push_back(level);
    }
    return levels;
}

std::shared_ptr<MipLevels> MipLevels::Of(const QImage &base)
{
    // HalfSize takes each pixel as four 8-bit channels in one word, and averaging colours apart
    // from alpha is right only when they are premultiplied.
    if (base.isNull() ||
        (base.format() != QImage::Format_RGB32 && base.format() != QImage::Format_ARGB32_Premultiplied))
        return nullptr;
    auto levels = std::make_shared<MipLevels>();
    levels->m_key = base.cacheKey();
    levels->m_size = base.size();
    levels->m_levels = MakeMipChain(base);
    return levels;
}

std::vector<QImage> MipLevels::take()
{
    return std::exchange(m_levels, {});
}

std::vector<QSize> MipLevels::sizes() const
{
    std::vector<QSize> sizes;
    for (const QImage &level : m_levels)
        sizes.push_back(level.size());
    return sizes;
}

std::size_t MipLevels::bytes() const
{
    std::size_t total = 0;
    for (const QImage &level : m_levels)
        total += std::size_t(level.sizeInBytes());
    return total;
}

} // namespace orb
