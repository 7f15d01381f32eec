// Every operator new of the program counts the bytes it allocates, by
// thread (bench/allocation_count.h); the memory itself comes from malloc
// as usual.
#include "bench/allocation_count.h"

#include <cstdlib>
#include <new>

namespace {

// Grows by the size requested and is not lowered by the deletes, so the difference between two
// readings on a thread is what it requested in between, not what is still in use.
thread_local std::uint64_t allocatedBytes = 0;

void* countedAllocation(std::size_t size) {
  allocatedBytes += size;
  // malloc(0) may return null, which would pass for exhausted memory here, so an empty request
  // takes one byte.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* countedAlignedAllocation(std::size_t size, std::align_val_t align) {
  allocatedBytes += size;
  const auto alignment = static_cast<std::size_t>(align);
  // Rounds up to a multiple of the alignment for aligned_alloc: 100 bytes at 64 become (100 + 63)
  // / 64 * 64 = 128, while the counter grows by 100.
  const std::size_t rounded = size == 0 ? alignment : (size + alignment - 1) / alignment * alignment;
  if (void* p = std::aligned_alloc(alignment, rounded)) return p;
  throw std::bad_alloc();
}

}  // namespace

std::uint64_t benchBytesAllocatedOnThisThread() { return allocatedBytes; }

void* operator new(std::size_t size) { return countedAllocation(size); }
void* operator new[](std::size_t size) { return countedAllocation(size); }
void* operator new(std::size_t size, std::align_val_t align) { return countedAlignedAllocation(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return countedAlignedAllocation(size, align); }
// Memory from malloc and aligned_alloc alike goes back through free, so the delete forms ignore
// size and alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
