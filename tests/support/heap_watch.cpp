#include "tests/support/heap_watch.h"

#include <algorithm>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count (its header does not ship with every compiler package).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace Corvix::test {

std::size_t HeapBytesInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;  // small blocks in use, and the large ones mapped on their own
#endif
}

void HeapPeak::Sample() {
    peak_ = std::max(peak_, HeapBytesInUse());
}

}  // namespace Corvix::test
