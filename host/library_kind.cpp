/*
 * Names the system and processor a library is built for from its header, and words the refusal
 * when they differ from the running program's. The file's opening 64 bytes choose between the
 * Windows and the ELF reader; an unreadable or unknown file gives an empty string, which counts as
 * no mismatch. The comparison searches the wording of the kinds, so those texts and the searches
 * must change together.
 */
#include "library_kind.h"

#include <cstdint>
#include <fstream>

namespace kvh {
namespace {

uint32_t little_endian(const unsigned char *p, int bytes) {
  uint32_t v = 0;
  // Runs from the last byte down: 4C 01 gives 0x01, then 0x014C.
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

std::string pe_kind(std::ifstream &in, const unsigned char *dos) {
  uint32_t at = little_endian(dos + 0x3C, 4);
  unsigned char header[6] = {};
  // A header offset beyond 1 MiB or past the file's end leaves the kind unknown.
  if (at > (1u << 20) || !in.seekg(at) || !in.read(reinterpret_cast<char *>(header), sizeof header)) return "";
  if (header[0] != 'P' || header[1] != 'E' || header[2] != 0 || header[3] != 0) return "";
  switch (little_endian(header + 4, 2)) {
    case 0x014C: return "a 32-bit Windows DLL";
    case 0x8664: return "a 64-bit Windows DLL";
    case 0xAA64: return "an ARM64 Windows DLL";
    default: return "a Windows DLL for another processor";
  }
}

std::string elf_kind(const unsigned char *ident) {
  uint32_t machine = little_endian(ident + 18, 2);
  // The machine number above was read low byte first, so it means something only when byte 5 marks
  // that order.
  if (ident[5] != 1) return "an ELF library of another byte order";
  if (machine == 62) return "a 64-bit Linux shared library";
  if (machine == 3) return "a 32-bit Linux shared library";
  if (machine == 183) return "an ARM64 Linux shared library";
  return "an ELF library for another processor";
}

}  // namespace

std::string library_kind(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char start[64] = {};
  if (!in.read(reinterpret_cast<char *>(start), sizeof start)) return "";
  if (start[0] == 'M' && start[1] == 'Z') return pe_kind(in, start);
  if (start[0] == 0x7F && start[1] == 'E' && start[2] == 'L' && start[3] == 'F') return elf_kind(start);
  return "";
}

std::string this_program_kind() {
  const char *bits = sizeof(void *) == 8 ? "64-bit" : "32-bit";
#if defined(_WIN32)
  return std::string("a ") + bits + " Windows program";
#else
  return std::string("a ") + bits + " Linux program";
#endif
}

std::string library_kind_mismatch(const std::filesystem::path &path) {
  std::string kind = library_kind(path);
  if (kind.empty()) return "";
#if defined(_WIN32)
  const bool windows = true;
#else
  const bool windows = false;
#endif
  const bool wide = sizeof(void *) == 8;
  const bool same_system = (kind.find("Windows") != std::string::npos) == windows;
  // In a 64-bit program, "a 32-bit Linux shared library" lacks "64-bit", so the bits differ.
  const bool same_bits = kind.find(wide ? "64-bit" : "32-bit") != std::string::npos;
  if (same_system && same_bits) return "";
  return "it is " + kind + ", and this is " + this_program_kind() +
         ": a program loads only plug-ins built for its own system and bitness";
}

}  // namespace kvh
