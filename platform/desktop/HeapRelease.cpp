#include "platform/desktop/HeapRelease.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace orb {

void KeepLargeBlocksOffTheHeap(std::size_t fromBytes)
{
#if defined(__GLIBC__)
    // Setting the threshold turns its growth with the blocks freed off.
    mallopt(M_MMAP_THRESHOLD, int(fromBytes));
    mallopt(M_TRIM_THRESHOLD, 16 << 20);
    mallopt(M_TOP_PAD, 1 << 20);
#else
    (void)fromBytes;
#endif
}

void KeepFreedBlocksForReuse()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_MAX, 0); // every block from the heap
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}

void ReturnFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

std::size_t FreeHeapBytes()
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 info = mallinfo2();
    return info.fordblks;
#else
    return 0;
#endif
}

} // namespace orb
