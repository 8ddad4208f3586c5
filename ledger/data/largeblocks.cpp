#include "largeblocks.h"

#include <cstdlib>
#include <sys/mman.h>

namespace {

constexpr std::size_t hugePage = std::size_t(2) << 20;

} // namespace

void* allocateLargeBlock(std::size_t bytes)
{
    if (bytes < hugePage)
        return std::malloc(bytes == 0 ? 1 : bytes);
    // Whole huge pages, aligned to them, so the system can back the block with them.
    const std::size_t size = (bytes + hugePage - 1) / hugePage * hugePage;
    void* block = std::aligned_alloc(hugePage, size);
#ifdef MADV_HUGEPAGE
    if (block)
        madvise(block, size, MADV_HUGEPAGE);
#endif
    return block;
}

void releaseLargeBlock(void* block)
{
    std::free(block);
}
