#include "decoder/big_array.h"

#include <sys/mman.h>

#include <cstdint>

namespace zantor {

void AdviseHugePages(void* p, size_t bytes) {
#if defined(MADV_HUGEPAGE)
    // A short recording touches a small part of its arrays; whole huge pages would zero
    // more than it uses.
    if (bytes < (size_t{8} << 20)) return;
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

}  // namespace zantor
