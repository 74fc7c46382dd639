// glibc's allocator, set up through mallopt(3); other C libraries keep their own ways.
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/UProcessHeap.h"

namespace tarnwick {

namespace {

#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
// Whether the process may take as much address space as it asks for. Under a limit (ulimit -v)
// nothing is reserved and the pad is left alone, so no allocation asks for more than it needs.
bool AddressSpaceUnlimited() {
  rlimit limit{};
  return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY;
}

// The heap is reserved 64 MiB ahead (more than a check holds at once) and the system is asked
// to back it with large pages: a few faults of 2 MiB instead of thousands of 4 KiB. Under a
// virtual machine a small page costs microseconds when the system first fills it and again
// when the program first reads it (measured: reading the largest stock directory, 21 MB, and
// walking it once took 120 ms in small pages, 7 ms in large ones). Only a hint: where the
// heap is no single stretch, or large pages are off, nothing changes.
void ReserveHeapInLargePages() {
  constexpr std::size_t HeapReserve = std::size_t{64} << 20;
  constexpr std::uintptr_t LargePage = std::uintptr_t{2} << 20;
  // The pad stays: it is also what a trim of the heap's top leaves in place, so the reserve is
  // never handed back between two directories (with glibc's own 128 KiB, a warm check took
  // 2.3 times as long, every directory faulting its pages in anew). The price is that every
  // growth of the heap asks for 64 MiB more, which only an address-space limit would refuse.
  mallopt(M_TOP_PAD, static_cast<int>(HeapReserve));
  void* const block = std::malloc(std::size_t{1} << 20);  // grows the heap by the reserve
  if (block == nullptr) {
    mallopt(M_TOP_PAD, 128 << 10);  // a small pad again, so later growth asks for little
    return;
  }
  const auto start =
      (reinterpret_cast<std::uintptr_t>(block) + LargePage - 1) / LargePage * LargePage;
  std::free(block);
  const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0)) / LargePage * LargePage;
  if (end > start) {
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  }
}
#endif

}  // namespace

void KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
  // Blocks up to 32 MiB come from the heap, not from maps of their own, and up to 64 MiB
  // freed at its top stay there: what glibc settles on by itself once a block that large has
  // been freed, from the start.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  // One heap for every thread: the read-ahead's helpers take blocks and the check frees them,
  // so with a heap each the helpers would keep taking new pages.
  mallopt(M_ARENA_MAX, 1);
#if defined(MADV_HUGEPAGE)
  if (AddressSpaceUnlimited()) {
    ReserveHeapInLargePages();
  }
#endif
#endif
}

}  // namespace tarnwick
