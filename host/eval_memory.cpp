/* The evaluation's memory (see eval_memory.h): blocks in sizes of whole
   cache lines, cut from large areas and kept for reuse in a free list per
   size.  Larger blocks come from the general heap. */
#include "eval_memory.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define KVH_EVAL_MEMORY_PLAIN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVH_EVAL_MEMORY_PLAIN 1
#endif
#endif

namespace kvh {
namespace {

constexpr size_t kLine = 64;

size_t whole_lines(size_t bytes) { return (bytes + kLine - 1) / kLine * kLine; }

#if !KVH_EVAL_MEMORY_PLAIN
constexpr size_t kLargest = 16 * 1024;   /* larger blocks: the general heap */
constexpr size_t kArea = 2 * 1024 * 1024; /* one huge page */

struct FreeBlock {
  FreeBlock *next;
};

struct Pool {
  std::mutex lock;
  FreeBlock *free[kLargest / kLine + 1] = {}; /* by size in lines */
  char *cursor = nullptr, *end = nullptr;     /* what is left of the newest area */
};

Pool &pool() {
  static Pool *p = new Pool; /* never destroyed: blocks may be released at exit */
  return *p;
}

/* A new area, aligned to its size so that the system can back it with one huge page. */
char *new_area() {
#if defined(__linux__)
  void *m = mmap(nullptr, 2 * kArea, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t start = reinterpret_cast<uintptr_t>(m), aligned = (start + kArea - 1) & ~(kArea - 1);
  if (aligned > start) munmap(m, aligned - start);
  const uintptr_t after = aligned + kArea, end = start + 2 * kArea;
  if (after < end) munmap(reinterpret_cast<void *>(after), end - after);
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void *>(aligned), kArea, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<char *>(aligned);
#else
  return static_cast<char *>(::operator new(kArea, std::align_val_t(kLine)));
#endif
}

void give_back(Pool &p, void *block, size_t lines) {
  FreeBlock *b = static_cast<FreeBlock *>(block);
  b->next = p.free[lines];
  p.free[lines] = b;
}
#endif

}  // namespace

void *eval_allocate(size_t bytes) {
  const size_t size = whole_lines(bytes);
#if !KVH_EVAL_MEMORY_PLAIN
  if (size != 0 && size <= kLargest) {
    Pool &p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    const size_t lines = size / kLine;
    if (FreeBlock *b = p.free[lines]) {
      p.free[lines] = b->next;
      return b;
    }
    if (static_cast<size_t>(p.end - p.cursor) < size) {
      /* the rest of the area goes to the free lists */
      while (p.end - p.cursor >= static_cast<ptrdiff_t>(kLine)) {
        const size_t left = std::min(static_cast<size_t>(p.end - p.cursor) / kLine, kLargest / kLine);
        give_back(p, p.cursor, left);
        p.cursor += left * kLine;
      }
      p.cursor = new_area();
      p.end = p.cursor + kArea;
    }
    void *r = p.cursor;
    p.cursor += size;
    return r;
  }
#endif
  return ::operator new(size, std::align_val_t(kLine));
}

void eval_release(void *block, size_t bytes) {
  if (!block) return;
#if !KVH_EVAL_MEMORY_PLAIN
  const size_t size = whole_lines(bytes);
  if (size != 0 && size <= kLargest) {
    Pool &p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    give_back(p, block, size / kLine);
    return;
  }
#else
  (void)bytes;
#endif
  ::operator delete(block, std::align_val_t(kLine));
}

}  // namespace kvh
