#pragma once
// Mipmap chains, made off the UI thread: the photo decoder makes the chain of
// the very picture a window shows (the fitted photo, or the card composed of
// it) on its own worker thread and hands it back with the picture; the
// texture cache takes it when it uploads that picture, instead of making it
// then, within a frame.
#include <QImage>

#include <cstddef>
#include <memory>
#include <vector>

namespace orb {

// The next level of a mipmap chain: half the size in each direction (at least
// 1), each pixel the rounded mean of the 2 x 2 pixels above it (the last row or
// column repeated where a side is odd). For RGB32 and ARGB32 premultiplied
// images; the format is kept.
QImage HalfSize(const QImage &image);

// Levels 1, 2, ... down to 1 x 1 of `base` (level 0), each HalfSize() of the one before.
std::vector<QImage> MakeMipChain(const QImage &base);

// The mip levels made for one picture, wherever the picture was made (a
// decoder's worker), handed with it to whoever uploads it. They serve only the
// picture they were made from, untouched: a write gives a QImage a new
// cacheKey(). Handed over once: the uploader takes them, and the memory goes
// with the upload. Made on one thread, then used by one thread at a time.
class MipLevels {
public:
    // The levels of `base` (RGB32 or ARGB32 premultiplied; null for other
    // formats, which the texture cache converts anyway, and for a null image).
    static std::shared_ptr<MipLevels> Of(const QImage &base);
    // Whether these are the levels of `picture`.
    bool serves(const QImage &picture) const { return picture.cacheKey() == m_key && picture.size() == m_size; }
    // The levels below the picture, handed over (empty once taken).
    std::vector<QImage> take();
    bool taken() const { return m_levels.empty(); }
    // The sizes of levels 1, 2, ... (none once taken).
    std::vector<QSize> sizes() const;
    // Bytes the levels hold now.
    std::size_t bytes() const;

private:
    qint64 m_key = 0;
    QSize m_size;
    std::vector<QImage> m_levels;
};

} // namespace orb
