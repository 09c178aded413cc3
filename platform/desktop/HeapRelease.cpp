#include "platform/desktop/HeapRelease.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace orb {

void ReturnFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace orb
