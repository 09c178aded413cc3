#pragma once
// Memory the program has freed goes back to the system.
//
// Pictures (fitted photos, cards, mip levels, a decoder's picture at its
// reduced scale, and the textures a software rasteriser keeps in main memory)
// are megabytes each, and a show that changes effects every few seconds frees
// and makes hundreds of them. glibc's malloc serves blocks that large from its
// heaps as soon as one that large has been freed (its mmap threshold follows
// the largest block freed, up to 32 MB), and a heap keeps the holes freed
// blocks leave resident until its very top is free: the process then grows by
// the free memory between pictures still alive, a little more with each effect
// shown. Large blocks mapped on their own go back to the system when freed.
//
// Elsewhere (no glibc) these do nothing.
#include <cstddef>
#include <optional>
#include <string>

namespace orb {

// Large blocks are mapped on their own from now on, whatever was freed before,
// and their memory goes back to the system when they are freed. Called once at
// start-up, before the pictures come.
//
// Small blocks stay on the heap, and up to 16 MB free at its top is kept
// there: a software rasteriser takes and frees some hundreds of KB of them
// every frame, and with the default threshold (128 KB) the top went back and
// was taken again several times a frame, each time a system call, page
// faults and a flush of every core's address cache. ReturnFreeMemory() gives
// it back.
void KeepLargeBlocksOffTheHeap(std::size_t fromBytes = std::size_t(256) << 10);

// For a short-lived program that decodes photo after photo (the exporter):
// every freed block is kept for reuse, up to 256 MB free at the heap's top.
// A large progressive JPEG needs tens of MB for its coefficients; given back
// after each photo they are faulted in again, page by page, for the next
// (about half the decoding time of such a photo).
void KeepFreedBlocksForReuse();

// What GLIBC_TUNABLES should be for glibc's malloc to back large blocks with
// huge pages (glibc.malloc.hugetlb=1), given its value now (null: unset) and
// the kernel's transparent huge page mode (the text of
// /sys/kernel/mm/transparent_hugepage/enabled; empty: none). Nothing when
// there is nothing to change: the kernel gives none, or the value already
// says how malloc should use them.
std::optional<std::string> HugePageTunables(const char *current, const std::string &kernelMode);

// Runs this program again, once, with its heap backed by huge pages where the
// kernel offers them on request, and returns in the program run again (or at
// once when there is nothing to change or it cannot run again). Called first
// thing in main(), before any thread. Pictures and the rasteriser's textures
// are megabytes each and new ones come all the time: each page of fresh
// memory costs a fault, and on a virtual machine 10 MB of them took 26 ms
// (0.5 ms once touched, 0.8 ms in huge pages), long enough to hold up a frame.
// The run again sees the environment as it was (GLIBC_TUNABLES restored).
void RunAgainWithHugePageHeap(char **argv);

// Gives the free memory inside the heaps back to the system. A few
// milliseconds at most.
void ReturnFreeMemory();

// Bytes free inside the heaps (resident until given back); 0 where unknown.
std::size_t FreeHeapBytes();

} // namespace orb
