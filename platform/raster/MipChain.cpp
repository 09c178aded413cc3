#include "platform/raster/MipChain.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace orb {

QImage HalfSize(const QImage &image)
{
    const int w = image.width(), h = image.height();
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
    while (!level.isNull() && (level.width() > 1 || level.height() > 1)) {
        level = HalfSize(level);
        levels.push_back(level);
    }
    return levels;
}

namespace {

struct Left {
    qint64 key;
    QSize size;
    std::vector<QImage> levels;
    std::size_t bytes;
};

struct Store {
    std::mutex mutex;
    std::deque<Left> chains; // oldest first
    std::size_t bytes = 0;
    std::size_t budget = std::size_t(64) << 20;

    void trim()
    {
        while (bytes > budget && !chains.empty()) {
            bytes -= chains.front().bytes;
            chains.pop_front();
        }
    }
};

Store &store()
{
    static Store s;
    return s;
}

} // namespace

void LeaveMipChain(const QImage &base)
{
    if (base.isNull() ||
        (base.format() != QImage::Format_RGB32 && base.format() != QImage::Format_ARGB32_Premultiplied))
        return;
    Left left{base.cacheKey(), base.size(), MakeMipChain(base), 0};
    for (const QImage &level : left.levels)
        left.bytes += std::size_t(level.sizeInBytes());
    Store &s = store();
    std::lock_guard lock(s.mutex);
    s.bytes += left.bytes;
    s.chains.push_back(std::move(left));
    s.trim();
}

std::vector<QImage> TakeMipChain(const QImage &picture)
{
    Store &s = store();
    std::lock_guard lock(s.mutex);
    const qint64 key = picture.cacheKey();
    for (auto it = s.chains.begin(); it != s.chains.end(); ++it)
        if (it->key == key && it->size == picture.size()) {
            std::vector<QImage> levels = std::move(it->levels);
            s.bytes -= it->bytes;
            s.chains.erase(it);
            return levels;
        }
    return {};
}

void SetMipChainBudget(std::size_t bytes)
{
    Store &s = store();
    std::lock_guard lock(s.mutex);
    s.budget = bytes;
    s.trim();
}

std::size_t MipChainBytesHeld()
{
    Store &s = store();
    std::lock_guard lock(s.mutex);
    return s.bytes;
}

} // namespace orb
