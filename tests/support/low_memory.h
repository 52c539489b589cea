// Allocation failures on demand: a process whose address space may grow only
// a little further. Used inside death tests (a child process), so the limit
// ends with the child. The sanitizers reserve and map memory their own way
// and abort on a failed allocation rather than throw, so there the cases
// are skipped.
#pragma once
#include <cstddef>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define LOW_MEMORY_WORKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LOW_MEMORY_WORKS 0
#endif
#endif
#ifndef LOW_MEMORY_WORKS
#define LOW_MEMORY_WORKS 1
#endif

// Lets the address space grow by at most headroom bytes from now on.
inline bool limit_address_space(size_t headroom)
{
    unsigned long pages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return false;
    const bool read = std::fscanf(statm, "%lu", &pages) == 1;
    std::fclose(statm);
    if (!read)
        return false;
    const rlim_t limit = (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE) + headroom;
    const struct rlimit r = {limit, limit};
    return setrlimit(RLIMIT_AS, &r) == 0;
}
