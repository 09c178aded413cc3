#pragma once
// Background threads (the folder scan, the texture uploads) give way to the
// thread that draws wherever both want the same core.
#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace orb {

// Lowers the calling thread's priority by `steps` (on Linux a thread has a
// nice value of its own; elsewhere nothing changes).
inline void LowerThisThreadsPriority(int steps = 5)
{
#ifdef Q_OS_LINUX
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), steps);
#else
    (void)steps;
#endif
}

} // namespace orb
