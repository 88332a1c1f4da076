/* The kept blocks of packed keys (see key_store.h), found by a hash of their bytes. */
#include "key_store.h"

#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "eval_memory.h"

namespace kvh {

/* A block: this head, then each part on a cache line of its own. */
struct KeyBlock {
  // Number of KeyHold objects on the block, raised and lowered only under the store's lock.
  size_t refs;
  uint64_t hash;
  size_t bytes; /* the whole block's */
  size_t size[kKeyParts];
  size_t offset[kKeyParts];
};

namespace {

constexpr size_t kLine = 64;
// Rounds up to a multiple of 64: 1 and 64 give 64, 65 gives 128, and 0 stays 0, so an empty part
// takes no room.
size_t whole_lines(size_t bytes) { return (bytes + kLine - 1) / kLine * kLine; }

struct Store {
  std::mutex lock;
  std::unordered_multimap<uint64_t, KeyBlock *> blocks;
};

Store &store() {
  static Store *s = new Store; /* never destroyed: objects may let go at exit */
  return *s;
}

uint64_t hash_of(const KeyPart (&parts)[kKeyParts]) {
  /* Eight bytes at a time, each word mixed in by a multiply and a shift:
     indexing a walk's keys hashes some ten kilobytes. */
  uint64_t h = 0x9e3779b97f4a7c15ull;
  auto mix = [&](uint64_t word) {
    h = (h ^ word) * 0xff51afd7ed558ccdull;
    h ^= h >> 32;
  };
  for (const KeyPart &part : parts) {
    // The size goes in first, so the same bytes split differently among the parts mix in different
    // words.
    mix(part.size);
    const unsigned char *p = static_cast<const unsigned char *>(part.bytes);
    size_t i = 0;
    for (; i + 8 <= part.size; i += 8) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      mix(word);
    }
    if (i < part.size) {
      // The last one to seven bytes, padded with zeros: a 10-byte part mixes its size, one full
      // word and one holding two bytes.
      uint64_t word = 0;
      std::memcpy(&word, p + i, part.size - i);
      mix(word);
    }
  }
  return h;
}

bool holds(const KeyBlock &b, const KeyPart (&parts)[kKeyParts]) {
  // Equal hashes do not prove equal bytes, so sizes and then bytes are compared; an empty part's
  // pointer is not read.
  for (size_t i = 0; i < kKeyParts; ++i)
    if (b.size[i] != parts[i].size ||
        (parts[i].size && std::memcmp(reinterpret_cast<const char *>(&b) + b.offset[i], parts[i].bytes, parts[i].size)))
      return false;
  return true;
}

void release(KeyBlock *b) {
  if (!b) return;
  Store &s = store();
  std::lock_guard<std::mutex> hold(s.lock);
  if (--b->refs) return;
  auto [first, last] = s.blocks.equal_range(b->hash);
  // Several blocks can share a hash, so the entry is matched by address.
  for (auto it = first; it != last; ++it)
    if (it->second == b) {
      s.blocks.erase(it);
      break;
    }
  const size_t bytes = b->bytes;
  b->~KeyBlock();
  eval_release(b, bytes);
}

}  // namespace

KeyHold::KeyHold(const KeyHold &other) : block_(other.block_) {
  if (block_) {
    std::lock_guard<std::mutex> hold(store().lock);
    ++block_->refs;
  }
}

KeyHold &KeyHold::operator=(const KeyHold &other) {
  if (this != &other) {
    // The copy takes its count first; after the swap its destructor releases the block held
    // before.
    KeyHold copy(other);
    std::swap(block_, copy.block_);
  }
  return *this;
}

KeyHold::~KeyHold() { release(block_); }

void KeyHold::keep(const KeyPart (&parts)[kKeyParts]) {
  const uint64_t hash = hash_of(parts);
  Store &s = store();
  KeyBlock *found = nullptr;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    auto [first, last] = s.blocks.equal_range(hash);
    for (auto it = first; it != last && !found; ++it)
      if (holds(*it->second, parts)) found = it->second;
    // Counted under the same lock as the search, or the last holder could free the block in
    // between.
    if (found) ++found->refs;
  }
  if (!found) {
    // With 64-bit sizes the head's 120 bytes round to 128, so parts of 100 and 10 bytes start at
    // 128 and 256, and the next at 320.
    size_t at = whole_lines(sizeof(KeyBlock)), offset[kKeyParts];
    for (size_t i = 0; i < kKeyParts; ++i) {
      offset[i] = at;
      at += whole_lines(parts[i].size);
    }
    void *memory = eval_allocate(at);
    found = new (memory) KeyBlock{1, hash, at, {}, {}};
    for (size_t i = 0; i < kKeyParts; ++i) {
      found->size[i] = parts[i].size;
      found->offset[i] = offset[i];
      if (parts[i].size) std::memcpy(static_cast<char *>(memory) + offset[i], parts[i].bytes, parts[i].size);
    }
    // Entered only once filled, so no other thread finds a half-copied block.
    std::lock_guard<std::mutex> hold(s.lock);
    s.blocks.emplace(hash, found);
  }
  // Released last, since the held block may be the one found: its count then goes 1, 2, 1 instead
  // of reaching 0 and being freed.
  release(block_);
  block_ = found;
}

// Null while nothing is held; i must be below kKeyParts.
const void *KeyHold::part(size_t i) const {
  return block_ ? reinterpret_cast<const char *>(block_) + block_->offset[i] : nullptr;
}

}  // namespace kvh
