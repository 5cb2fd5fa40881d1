// Component memory: one pool per 16-byte size class, so that components of one class lie next to each
// other and a frame pass walks memory in the order it was handed out instead of hopping across the heap.
//
// Blocks come from slabs that are never given back: the pool is made once and outlives every static
// object, so a component freed during exit still has its pool. Sanitizer builds use the plain heap, whose
// checks (use after free, leaks) a pool would hide.

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <new>
#include <vector>

#include "platform/core/component.h"

#if defined(__SANITIZE_ADDRESS__)
#define CORVIX_COMPONENT_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVIX_COMPONENT_HEAP 1
#endif
#endif

namespace platform {
namespace {

#ifndef CORVIX_COMPONENT_HEAP
constexpr std::size_t kGranule = 16;
constexpr std::size_t kLargest = 1024;  // larger components are rare; they take the plain heap
constexpr std::size_t kSlabBytes = 64 * 1024;

struct FreeBlock {
    FreeBlock* next;
};

class SizeClass {
public:
    void* Take(std::size_t blockSize) {
        if (free_) {
            FreeBlock* b = free_;
            free_ = b->next;
            return b;
        }
        if (next_ + blockSize > end_) {
            const std::size_t bytes = std::max(kSlabBytes, blockSize * 16);
            next_ = static_cast<std::byte*>(::operator new(bytes, std::align_val_t(kGranule)));
            end_ = next_ + bytes;
        }
        void* block = next_;
        next_ += blockSize;
        return block;
    }
    void Give(void* p) { free_ = new (p) FreeBlock{free_}; }

private:
    FreeBlock* free_ = nullptr;
    std::byte* next_ = nullptr;
    std::byte* end_ = nullptr;
};

class Pools {
public:
    static Pools& Get() {
        static Pools* pools = new Pools;  // never destroyed, see above
        return *pools;
    }
    void* Take(std::size_t size) {
        const std::size_t index = (size + kGranule - 1) / kGranule;
        const std::lock_guard lock(mutex_);
        return classes_[index].Take(index * kGranule);
    }
    void Give(void* p, std::size_t size) {
        const std::lock_guard lock(mutex_);
        classes_[(size + kGranule - 1) / kGranule].Give(p);
    }

private:
    std::mutex mutex_;  // components are made on the main thread, but a wrong thread must not corrupt
    SizeClass classes_[kLargest / kGranule + 1];
};
#endif

}  // namespace

void* Component::operator new(std::size_t size) {
#ifndef CORVIX_COMPONENT_HEAP
    if (size <= kLargest) return Pools::Get().Take(size);
#endif
    return ::operator new(size);
}

void Component::operator delete(void* p, std::size_t size) noexcept {
    if (!p) return;
#ifndef CORVIX_COMPONENT_HEAP
    if (size <= kLargest) return Pools::Get().Give(p, size);
#endif
    ::operator delete(p, size);
}

void* Component::operator new(std::size_t size, std::align_val_t align) {
    return ::operator new(size, align);
}

void Component::operator delete(void* p, std::size_t size, std::align_val_t align) noexcept {
    ::operator delete(p, size, align);
}

}  // namespace platform
