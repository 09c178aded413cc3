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
#else
    (void)fromBytes;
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
