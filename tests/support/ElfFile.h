// Small ELF files built byte by byte, to feed the version-information reader
// files laid out exactly as a case needs, including broken ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

struct ElfNote {
  std::string name;  // without its terminating zero, which the builder adds
  std::uint32_t type = 0;
  std::vector<std::uint8_t> desc;
};

struct ElfSection {
  std::uint32_t type = 7;  // SHT_NOTE
  std::uint64_t alignment = 4;
  std::vector<ElfNote> notes;
};

// The ELF class and byte order of this machine, the only ones the version
// reader reads.
constexpr bool kNative64 = sizeof(void*) == 8;
constexpr bool kNativeBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

struct ElfImage {
  bool is64 = kNative64;
  bool bigEndian = kNativeBigEndian;
  std::vector<ElfSection> sections;  // after the null section, in this order
};

// A fixed file information record as the descriptor of a note.
std::vector<std::uint8_t> FixedInfoBytes(const VS_FIXEDFILEINFO& fixed, bool bigEndian);

// A VS_FIXEDFILEINFO with a valid signature, file version a.b.c.d and the
// product version p.q.r.s.
VS_FIXEDFILEINFO FixedInfo(WORD a, WORD b, WORD c, WORD d, WORD p = 0, WORD q = 0, WORD r = 0,
                           WORD s = 0);

// The file: ELF header, section contents, then the section header table last,
// so that any shortened copy lacks part of that table.
std::string BuildElf(const ElfImage& image);

// The usual case: a file of this machine's kind with one note section holding
// the version note with fixed, or with the file version a.b.c.d.
std::string ElfWithFixedInfo(const VS_FIXEDFILEINFO& fixed);
std::string ElfWithVersion(WORD a, WORD b, WORD c, WORD d);
