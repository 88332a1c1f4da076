/* Memory for what an evaluation reads: the objects and their packed keys.
   A crowd's evaluation reads a few hundred cache lines per character, and
   from the general heap they lie scattered over many pages among the
   names, key lists and settings nobody reads while evaluating: with a
   hundred characters the processor's page tables then miss as often as
   its caches.  Taken from here instead, they lie together in large blocks
   (huge pages where the system lends them), each starting on a cache
   line, so one character's lie on a few pages.  Under the address
   sanitizer the general heap serves instead, so it still sees every
   block. */
#ifndef KVHOST_EVAL_MEMORY_H
#define KVHOST_EVAL_MEMORY_H

#include <cstddef>
#include <new>

namespace kvh {

void *eval_allocate(size_t bytes);
void eval_release(void *p, size_t bytes);

template <class T>
struct EvalAllocator {
  using value_type = T;
  EvalAllocator() = default;
  template <class U>
  EvalAllocator(const EvalAllocator<U> &) {}
  T *allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T *>(eval_allocate(n * sizeof(T)));
  }
  void deallocate(T *p, size_t n) { eval_release(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const EvalAllocator<U> &) const { return true; }
};

}  // namespace kvh

#endif
