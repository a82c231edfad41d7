#include "core/big_array.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace zantor {

void AdviseHugePages(void* p, size_t bytes) {
#if defined(MADV_HUGEPAGE)
    // Below one huge page there is nothing to advise. From there on even a one-minute
    // recording gains: faulting in 4 KiB pages costs more here than zeroing the rest of a
    // huge page it only partly uses.
    if (bytes < (size_t{2} << 20)) return;
    constexpr uintptr_t kHuge = 2 * 1024 * 1024;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHuge - 1);
    // Only a hint: where it is refused, pages come in the ordinary way.
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

void ReleasePages(void* p, size_t bytes) {
#if defined(MADV_DONTNEED)
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
#else
    (void)p;
    (void)bytes;
#endif
}

}  // namespace zantor
