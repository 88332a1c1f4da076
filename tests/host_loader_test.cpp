// Loading a library the program cannot use: a plug-in built for another
// system or bitness is named as such, not only by the loader's error code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kvhost.h"
#include "library_kind.h"
#include "support/plugin_fixture.h"

namespace {

// The first bytes of a library as its header says: enough for the system's
// loader to turn it down and for the host to tell what it is.
std::string pe_header(uint16_t machine) {
  std::string bytes(512, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  bytes[0x3C] = static_cast<char>(0x80);
  bytes.replace(0x80, 4, std::string("PE\0\0", 4));
  bytes[0x84] = static_cast<char>(machine & 0xFF);
  bytes[0x85] = static_cast<char>(machine >> 8);
  return bytes;
}

std::string elf_header(uint16_t machine, int elf_class) {
  std::string bytes(512, '\0');
  bytes.replace(0, 4, "\x7f" "ELF");
  bytes[4] = static_cast<char>(elf_class);
  bytes[5] = 1;  // little-endian
  bytes[6] = 1;
  bytes[16] = 3; // a shared object
  bytes[18] = static_cast<char>(machine & 0xFF);
  bytes[19] = static_cast<char>(machine >> 8);
  return bytes;
}

}  // namespace

TEST(HostLoader, NamesALibraryOfAnotherSystemOrBitness) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "ambler_loader_kinds";
  std::filesystem::create_directories(dir);
  const bool wide = sizeof(void *) == 8;
#if defined(_WIN32)
  const std::string here = wide ? "a 64-bit Windows program" : "a 32-bit Windows program";
#else
  const std::string here = wide ? "a 64-bit Linux program" : "a 32-bit Linux program";
#endif
  EXPECT_EQ(kvh::this_program_kind(), here);
  struct Case {
    const char *file;
    std::string bytes;
    std::string kind;
  } cases[] = {
      {"Gaitline.dll", pe_header(0x014C), "a 32-bit Windows DLL"},
      {"Ambler64.dll", pe_header(0x8664), "a 64-bit Windows DLL"},
      {"arm.dll", pe_header(0xAA64), "an ARM64 Windows DLL"},
      {"ambler.so", elf_header(62, 2), "a 64-bit Linux shared library"},
      {"ambler32.so", elf_header(3, 1), "a 32-bit Linux shared library"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    std::filesystem::path path = dir / c.file;
    std::ofstream(path, std::ios::binary) << c.bytes;
    EXPECT_EQ(kvh::library_kind(path), c.kind);
    kvh::Host host;
    kvh::EntryReport report = host.load(path.string(), false);
    EXPECT_FALSE(report.library_loaded);
    const bool foreign = c.kind.find(wide ? "64-bit" : "32-bit") == std::string::npos ||
                         (c.kind.find("Windows") != std::string::npos) != (here.find("Windows") != std::string::npos);
    if (foreign)
      EXPECT_EQ(report.load_error.rfind("it is " + c.kind + ", and this is " + here +
                                            ": a program loads only plug-ins built for its own system and bitness (",
                                        0),
                0u)
          << report.load_error;
    else
      EXPECT_EQ(report.load_error.find("it is "), std::string::npos) << report.load_error;
  }
  // The plug-in under test is of this program's kind.
  EXPECT_EQ(kvh::library_kind_mismatch(plugin_path()), "");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
