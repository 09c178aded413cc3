#pragma once
// The shuffle order of the photo list (RandomImages).
//
// Starting from 0, 1, ..., n - 1, position i (ascending) is swapped with
// random(n - 1). The partner is drawn from 0..n-2, never n - 1, so the order is
// not uniform: with two photos every shuffle swaps them. The generator is a
// parameter so that the order can be checked with scripted draws.
#include "platform/clock/ProgramClock.h"

#include <functional>
#include <vector>

namespace orb {

// random(m) must give a whole number in 0..m-1, and 0 for m = 0.
std::vector<int> RandomImagesOrder(int n, const std::function<int(int)> &random);

// The same with the program-wide generator orb::Random.
inline std::vector<int> RandomImagesOrder(int n)
{
    return RandomImagesOrder(n, [](int m) { return Random(m); });
}

} // namespace orb
