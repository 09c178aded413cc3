/*
 * Shuffles by swaps alone, so each index stays in the order exactly once.
 */
#include "effects/framework/PhotoShuffle.h"

#include <numeric>
#include <utility>

namespace orb {

std::vector<int> RandomImagesOrder(int n, const std::function<int(int)> &random)
{
    // A negative n would turn into a huge std::size_t.
    std::vector<int> order(n > 0 ? std::size_t(n) : 0);
    std::iota(order.begin(), order.end(), 0);
    for (int i = 0; i < n; ++i) {
        const int r = random(n - 1);
        std::swap(order[std::size_t(i)], order[std::size_t(r)]);
    }
    return order;
}

} // namespace orb
