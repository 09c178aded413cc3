#pragma once
// Memory the program has freed goes back to the system.
//
// Pictures (fitted photos, cards, mip levels, and the textures a software
// rasteriser keeps in main memory) are megabytes each, and a show that changes
// effects every few seconds frees and makes hundreds of them. glibc's malloc
// keeps the free memory inside its heaps resident until the very top of a heap
// is free; a window that has just hidden has freed its textures and buffers,
// which is the moment to give that memory back.
//
// Elsewhere (no glibc) this does nothing.

namespace orb {

// Gives the free memory inside the heaps back to the system. A few
// milliseconds at most.
void ReturnFreeMemory();

} // namespace orb
