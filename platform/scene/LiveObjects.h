#pragma once
// How many scene components (TComponent and everything made of it) are alive
// now, in the whole program: what the scenes hold, for tests and tools that
// check it stops growing. Counted by TComponent's constructor and destructor.
#include <cstddef>

namespace orb {

std::size_t LiveComponents();

} // namespace orb
