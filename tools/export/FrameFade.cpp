/*
 * Blends pixels with a premultiplied target in 8-bit fixed point.
 */
#include "tools/export/FrameFade.h"

namespace orb {

void FadeToColour(std::uint8_t *rgba, std::size_t bytes, TAlphaColor colour, int weight)
{
    if (weight <= 0)
        return;
    const unsigned alpha = (colour >> 24) & 0xFF;
    auto premultiplied = [&](int shift) { return (((colour >> shift) & 0xFF) * alpha + 127) / 255; };
    const unsigned target[4] = {premultiplied(16), premultiplied(8), premultiplied(0), alpha};
    const unsigned keep = 256 - unsigned(weight > 256 ? 256 : weight);
    const unsigned give = 256 - keep;
    // keep and give add up to 256, and 128 rounds: 200 towards 100 at weight 64 is (200 * 192 +
    // 100 * 64 + 128) >> 8 = 175.
    for (std::size_t i = 0; i + 3 < bytes; i += 4)
        for (int c = 0; c < 4; ++c)
            rgba[i + c] = std::uint8_t((rgba[i + c] * keep + target[c] * give + 128) >> 8);
}

} // namespace orb
