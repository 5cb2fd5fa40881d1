#pragma once
// How much heap memory the process holds, for tests that show a hostile input costs no large allocation.
// Counts what the allocator handed out and not yet got back (the sanitizer's count in sanitized builds).

#include <cstddef>

namespace Corvix::test {

// Bytes allocated and not yet freed, now.
std::size_t HeapBytesInUse();

// The most held at any sample since construction, above what was held at construction.
class HeapPeak {
public:
    HeapPeak() : base_(HeapBytesInUse()) {}
    // Takes one sample; call it wherever the peak may be (once per frame, say).
    void Sample();
    std::size_t Growth() const { return peak_ > base_ ? peak_ - base_ : 0; }

private:
    std::size_t base_;
    std::size_t peak_ = 0;
};

}  // namespace Corvix::test
