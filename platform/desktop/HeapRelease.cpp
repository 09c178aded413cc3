#include "platform/desktop/HeapRelease.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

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

namespace {

// Set in the run again: GLIBC_TUNABLES as the user had it ("-" when unset).
constexpr const char *kUserTunables = "ORBELIN_USER_GLIBC_TUNABLES";

// GLIBC_TUNABLES back as the user had it (`user` as kept in kUserTunables).
[[maybe_unused]] void restoreUserTunables(const std::string &user)
{
    if (user == "-")
        unsetenv("GLIBC_TUNABLES");
    else
        setenv("GLIBC_TUNABLES", user.c_str(), 1);
    unsetenv(kUserTunables);
}

} // namespace

std::optional<std::string> HugePageTunables(const char *current, const std::string &kernelMode)
{
    // "always [madvise] never": huge pages on request need "always" or
    // "madvise" chosen.
    if (kernelMode.find("[always]") == std::string::npos && kernelMode.find("[madvise]") == std::string::npos)
        return std::nullopt;
    const std::string now = current ? current : "";
    if (now.find("glibc.malloc.hugetlb") != std::string::npos)
        return std::nullopt; // the user chose
    return now.empty() ? std::string("glibc.malloc.hugetlb=1") : now + ":glibc.malloc.hugetlb=1";
}

void RunAgainWithHugePageHeap(char **argv)
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 35)) &&                              \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    if (const char *user = std::getenv(kUserTunables)) {
        // This is the run again: glibc has read its tunables; the user's go
        // back for anything this program starts.
        restoreUserTunables(user);
        return;
    }
    std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
    const std::string mode((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const char *current = std::getenv("GLIBC_TUNABLES");
    const std::optional<std::string> tunables = HugePageTunables(current, mode);
    if (!tunables || !argv || !argv[0])
        return;
    const std::string user = current ? current : "-";
    setenv(kUserTunables, user.c_str(), 1);
    setenv("GLIBC_TUNABLES", tunables->c_str(), 1);
    execv("/proc/self/exe", argv);
    restoreUserTunables(user); // not run again: on as it is
#else
    (void)argv;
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
