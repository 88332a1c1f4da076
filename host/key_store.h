/* Packed keys shared by the objects whose keys pack to the same bytes.  A
   crowd's characters replay the same recorded walks: each character's
   proxies hold keys equal to the others', and read apart they fill the
   caches a hundred times over.  index_keys packs an object's keys and
   hands them here; an equal block already kept is shared instead, so a
   hundred characters read one copy.  A block is never written once made,
   and goes when the last object holding it lets go. */
#ifndef KVHOST_KEY_STORE_H
#define KVHOST_KEY_STORE_H

#include <cstddef>
#include <cstdint>

namespace kvh {

struct KeyBlock;

/* Part of a kept block, read as the packed vectors were: data, size, at. */
template <class T>
struct KeyArray {
  const T *items = nullptr;
  size_t count = 0;
  const T *data() const { return items; }
  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  const T &operator[](size_t i) const { return items[i]; }
  const T &front() const { return items[0]; }
  const T &back() const { return items[count - 1]; }
  const T *begin() const { return items; }
  const T *end() const { return items + count; }
};

/* One array of a block to keep: its bytes, as a run of items of one size. */
struct KeyPart {
  const void *bytes;
  size_t size;
};
constexpr size_t kKeyParts = 6;

/* Holds a kept block: copies share it, the last one gone releases it. */
class KeyHold {
 public:
  KeyHold() = default;
  KeyHold(const KeyHold &other);
  KeyHold &operator=(const KeyHold &other);
  ~KeyHold();
  /* The block with these parts' bytes (an equal one kept already, or a new
     one), held from now on in place of the one held before. */
  void keep(const KeyPart (&parts)[kKeyParts]);
  /* Where part i's bytes lie in the block held. */
  const void *part(size_t i) const;

 private:
  KeyBlock *block_ = nullptr;
};

}  // namespace kvh

#endif
