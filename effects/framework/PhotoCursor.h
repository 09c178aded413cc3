#pragma once
// An effect window's step through the shared photo list.
#include "effects/framework/ShowOptions.h"

namespace orb {

// Advances the window's photo cursor; once it reaches or passes the end of the
// list, the list is reshuffled (for every window) and the cursor starts again at 0.
// The photo at the cursor is not read here: the load step copes with an index
// outside the list.
void NextImage(int &cursor, ShowOptions &options);

} // namespace orb
