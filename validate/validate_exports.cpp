/*
 * Reads exported names from a library's bytes without loading it, choosing the format by its first
 * bytes. The offsets followed come from the file and may point anywhere, so the readers fetch
 * numbers and names through Bytes, whose ok turns false at the first access out of range and stays
 * so. Reading then goes on with zeros, and the readers test ok before they report success; names
 * may already hold some entries when they answer false.
 */
#include "validate_exports.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "safe_file.h"

namespace kvv {

namespace {

/* Little-endian reads within the file's bytes; false when out of range. */
struct Bytes {
  std::vector<unsigned char> data;
  bool ok = true;

  uint64_t read(uint64_t at, int size) {
    // Compared by subtraction, since at + size could wrap around for an offset near the top of 64
    // bits.
    if (at > data.size() || static_cast<uint64_t>(size) > data.size() - at) {
      ok = false;
      return 0;
    }
    uint64_t v = 0;
    // From the last byte down, so 50 45 00 00 becomes 0x4550.
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | data[at + static_cast<uint64_t>(i)];
    return v;
  }
  std::string text(uint64_t at) {
    std::string s;
    while (at < data.size() && data[at] != 0 && s.size() < 4096) s += static_cast<char>(data[at++]);
    if (at >= data.size()) ok = false;
    return s;
  }
};

bool elf_names(Bytes &b, std::vector<std::string> *names, std::string *error) {
  bool wide = b.data[4] == 2;
  uint64_t shoff = wide ? b.read(0x28, 8) : b.read(0x20, 4);
  uint64_t shentsize = b.read(wide ? 0x3A : 0x2E, 2);
  uint64_t shnum = b.read(wide ? 0x3C : 0x30, 2);
  // Reads one field of section header i; in the 32-bit layout each field used here is 4 bytes.
  auto section = [&](uint64_t i, uint64_t field64, uint64_t field32, int size64) {
    uint64_t at = shoff + i * shentsize;
    return wide ? b.read(at + field64, size64) : b.read(at + field32, 4);
  };
  for (uint64_t i = 0; i < shnum && b.ok; ++i) {
    if (section(i, 4, 4, 4) != 11 /* SHT_DYNSYM */) continue;
    uint64_t offset = section(i, 0x18, 0x10, 8), size = section(i, 0x20, 0x14, 8);
    uint64_t link = section(i, 0x28, 0x18, 4), entsize = section(i, 0x38, 0x24, 8);
    uint64_t strtab = section(link, 0x18, 0x10, 8);
    if (!b.ok || entsize == 0) break;
    for (uint64_t s = 1; s < size / entsize && b.ok; ++s) {
      uint64_t at = offset + s * entsize;
      uint64_t name = b.read(at, 4);
      uint64_t info = b.read(at + (wide ? 4 : 12), 1);
      uint64_t shndx = b.read(at + (wide ? 6 : 14), 2);
      uint64_t bind = info >> 4;
      // Index 0 marks a symbol the library imports. Bindings 1, 2 and 10 are global, weak and GNU
      // unique; info 0x12 gives binding 1 and is kept.
      if (shndx == 0 || (bind != 1 && bind != 2 && bind != 10)) continue;
      names->push_back(b.text(strtab + name));
    }
    if (!b.ok) break;
    return true;
  }
  *error = b.ok ? "no dynamic symbol table" : "damaged ELF file";
  return false;
}

bool pe_names(Bytes &b, std::vector<std::string> *names, std::string *error) {
  uint64_t pe = b.read(0x3C, 4);
  if (b.read(pe, 4) != 0x4550) {
    *error = "no PE header";
    return false;
  }
  uint64_t sections = b.read(pe + 6, 2);
  uint64_t optional_size = b.read(pe + 20, 2);
  uint64_t optional = pe + 24;
  uint64_t magic = b.read(optional, 2);
  uint64_t dirs = optional + (magic == 0x20B ? 112 : 96);
  uint64_t export_rva = b.read(dirs, 4);
  uint64_t table = optional + optional_size;
  // Turns an address in the loaded image into a file offset: with a section at 0x1000 whose data
  // starts at 0x400, 0x1234 becomes 0x634.
  auto file_offset = [&](uint64_t rva) -> uint64_t {
    for (uint64_t i = 0; i < sections; ++i) {
      uint64_t at = table + i * 40;
      uint64_t vsize = b.read(at + 8, 4), va = b.read(at + 12, 4);
      uint64_t raw_size = b.read(at + 16, 4), raw = b.read(at + 20, 4);
      uint64_t span = vsize > raw_size ? vsize : raw_size;
      if (rva >= va && rva < va + span) return rva - va + raw;
    }
    b.ok = false;
    return 0;
  };
  // Tested before export_rva, because a failed read also gives 0 and would pass for a library
  // without exports.
  if (!b.ok) {
    *error = "damaged PE file";
    return false;
  }
  if (export_rva == 0) return true; /* exports nothing */
  uint64_t dir = file_offset(export_rva);
  // Counts names, not functions, so exports known only by ordinal do not appear.
  uint64_t count = b.read(dir + 24, 4);
  uint64_t name_table = file_offset(b.read(dir + 32, 4));
  for (uint64_t i = 0; i < count && b.ok; ++i) names->push_back(b.text(file_offset(b.read(name_table + 4 * i, 4))));
  if (!b.ok) {
    *error = "damaged PE export directory";
    return false;
  }
  return true;
}

}  // namespace

bool exported_names(const std::string &path, std::vector<std::string> *names, std::string *error) {
  names->clear();
  std::string bytes;
  if (!kvh::read_regular_file(path, &bytes, error)) return false;
  Bytes b;
  b.data.assign(bytes.begin(), bytes.end());
  if (b.data.size() > 64 && std::memcmp(b.data.data(), "\x7f" "ELF", 4) == 0 && b.data[5] == 1)
    return elf_names(b, names, error);
  if (b.data.size() > 64 && b.data[0] == 'M' && b.data[1] == 'Z') return pe_names(b, names, error);
  *error = "neither an ELF shared library nor a Windows DLL";
  return false;
}

}  // namespace kvv
