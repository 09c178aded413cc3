#pragma once
// Mipmap chains made off the UI thread: a photo decoder makes its picture's
// chain on its own worker thread and leaves it here; the texture cache takes it
// when it uploads that picture, instead of making it then, within a frame.
//
// A chain is found by the picture's QImage::cacheKey() and size, so it only
// serves the picture it was made from, untouched (a write gives the picture a
// new key). Chains nobody takes (a photo that was composed into a card) go
// oldest first once those left exceed a memory budget. Thread-safe.
#include <QImage>

#include <cstddef>
#include <vector>

namespace orb {

// The next level of a mipmap chain: half the size in each direction (at least
// 1), each pixel the rounded mean of the 2 x 2 pixels above it (the last row or
// column repeated where a side is odd). For RGB32 and ARGB32 premultiplied
// images; the format is kept.
QImage HalfSize(const QImage &image);

// Levels 1, 2, ... down to 1 x 1 of `base` (level 0), each HalfSize() of the one before.
std::vector<QImage> MakeMipChain(const QImage &base);

// Makes the chain of `base` (RGB32 or ARGB32 premultiplied; others are left
// alone, as the texture cache converts them anyway) and keeps it for
// TakeMipChain().
void LeaveMipChain(const QImage &base);
// The chain left for `picture`, handed over (it is not kept); empty when none was.
std::vector<QImage> TakeMipChain(const QImage &picture);
// The memory chains left and not taken may hold (64 MB by default).
void SetMipChainBudget(std::size_t bytes);
// Bytes held by the chains left now.
std::size_t MipChainBytesHeld();

} // namespace orb
