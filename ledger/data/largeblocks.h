#pragma once

#include <cstddef>
#include <new>

// Memory for the large arrays a table is read into. A block of megabytes is placed on huge pages
// where the system offers them, so filling it costs a few page faults instead of one per 4 KiB;
// small blocks come from the ordinary heap.
void* allocateLargeBlock(std::size_t bytes);
void releaseLargeBlock(void* block);

template <typename T> struct LargeBlockAllocator
{
    using value_type = T;

    LargeBlockAllocator() = default;
    template <typename U> LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

    T* allocate(std::size_t count)
    {
        void* block = allocateLargeBlock(count * sizeof(T));
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) noexcept { releaseLargeBlock(block); }

    template <typename U> bool operator==(const LargeBlockAllocator<U>&) const noexcept { return true; }
};
