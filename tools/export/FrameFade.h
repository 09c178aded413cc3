#pragma once
// A frame faded towards a plain colour, in whole numbers: the same frame and
// weight always give the same pixels.
#include "platform/base/Types.h"

#include <cstddef>
#include <cstdint>

namespace orb {

// Mixes each RGBA pixel (premultiplied, 8 bits each) with colour, as a clear
// to it would leave the frame (premultiplied by its alpha): weight 0 leaves
// the frame, 256 gives the bare colour.
void FadeToColour(std::uint8_t *rgba, std::size_t bytes, TAlphaColor colour, int weight);

} // namespace orb
