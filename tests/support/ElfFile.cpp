/*
 * Assembles ELF images in memory as strings, every number passing through a writer that knows the
 * target byte order. BuildElf lays out the note sections first, noting each one's offset and size,
 * because the file header and the section table can only be written once those are known. The
 * remaining functions work from the outside in: version numbers become a fixed information record,
 * the record becomes a note's descriptor, and the note goes into an image handed to BuildElf.
 */
#include "tests/support/ElfFile.h"

#include "platform/posix/VersionNote.h"

namespace {

class ByteWriter {
 public:
  explicit ByteWriter(bool bigEndian) : bigEndian(bigEndian) {}

  // Emits exactly size bytes and drops any higher bits of value, so a count too large for its
  // field wraps silently.
  void Put(std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) {
      // For 0x0102 in two bytes, big-endian shifts by 8 then 0 and gives 01 02; little-endian
      // shifts by 0 then 8 and gives 02 01.
      const int shift = 8 * (bigEndian ? size - 1 - i : i);
      bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
  }
  void PutBytes(const void* data, std::size_t size) {
    bytes.append(static_cast<const char*>(data), size);
  }
  // Pads relative to the start of this buffer, and alignment must not be zero because it is a
  // divisor.
  void PadTo(std::uint64_t alignment) {
    while (bytes.size() % alignment != 0) bytes.push_back('\0');
  }
  std::string bytes;

 private:
  bool bigEndian;
};

std::string NoteBytes(const std::vector<ElfNote>& notes, std::uint64_t alignment, bool bigEndian) {
  ByteWriter out(bigEndian);
  for (const ElfNote& note : notes) {
    // The stored name length counts the terminating zero but not the padding: "GNU" is stored as
    // 4, and its descriptor starts at 12 + 4 = 16.
    out.Put(note.name.size() + 1, 4);
    out.Put(note.desc.size(), 4);
    out.Put(note.type, 4);
    out.PutBytes(note.name.c_str(), note.name.size() + 1);
    out.PadTo(alignment);
    out.PutBytes(note.desc.data(), note.desc.size());
    out.PadTo(alignment);
  }
  return out.bytes;
}

void PutElfHeader(ByteWriter& out, const ElfImage& image, std::uint64_t tableAt) {
  const int word = image.is64 ? 8 : 4;
  const char ident[] = {0x7f,
                        'E',
                        'L',
                        'F',
                        static_cast<char>(image.is64 ? 2 : 1),
                        static_cast<char>(image.bigEndian ? 2 : 1),
                        1};
  out.PutBytes(ident, sizeof(ident));
  out.PadTo(16);
  out.Put(1, 2);     // e_type: relocatable
  out.Put(62, 2);    // e_machine
  out.Put(1, 4);     // e_version
  out.Put(0, word);  // e_entry
  out.Put(0, word);  // e_phoff
  // e_shoff, the file offset of the section header table.
  out.Put(tableAt, word);
  out.Put(0, 4);  // e_flags
  out.Put(image.is64 ? 64 : 52, 2);
  out.Put(image.is64 ? 56 : 32, 2);
  out.Put(0, 2);  // e_phnum
  out.Put(image.is64 ? 64 : 40, 2);
  // One more than the sections given, for the null entry that BuildElf puts first in the table.
  out.Put(image.sections.size() + 1, 2);
  out.Put(0, 2);  // e_shstrndx
}

void PutSectionHeader(ByteWriter& out, bool is64, std::uint32_t type, std::uint64_t offset,
                      std::uint64_t size, std::uint64_t alignment) {
  const int word = is64 ? 8 : 4;
  out.Put(0, 4);  // sh_name
  out.Put(type, 4);
  out.Put(0, word);  // sh_flags
  out.Put(0, word);  // sh_addr
  out.Put(offset, word);
  out.Put(size, word);
  out.Put(0, 4);  // sh_link
  out.Put(0, 4);  // sh_info
  out.Put(alignment, word);
  out.Put(0, word);  // sh_entsize
}

}  // namespace

std::vector<std::uint8_t> FixedInfoBytes(const VS_FIXEDFILEINFO& fixed, bool bigEndian) {
  // Listed one by one in record order, so that each can be written in the requested byte order; 13
  // fields of 4 bytes give 52.
  const DWORD fields[] = {fixed.dwSignature,     fixed.dwStrucVersion,     fixed.dwFileVersionMS,
                          fixed.dwFileVersionLS, fixed.dwProductVersionMS, fixed.dwProductVersionLS,
                          fixed.dwFileFlagsMask, fixed.dwFileFlags,        fixed.dwFileOS,
                          fixed.dwFileType,      fixed.dwFileSubtype,      fixed.dwFileDateMS,
                          fixed.dwFileDateLS};
  ByteWriter out(bigEndian);
  for (DWORD field : fields) out.Put(field, 4);
  return {out.bytes.begin(), out.bytes.end()};
}

VS_FIXEDFILEINFO FixedInfo(WORD a, WORD b, WORD c, WORD d, WORD p, WORD q, WORD r, WORD s) {
  VS_FIXEDFILEINFO fixed{};
  fixed.dwSignature = VS_FFI_SIGNATURE;
  fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
  fixed.dwFileVersionMS = (DWORD{a} << 16) | b;
  fixed.dwFileVersionLS = (DWORD{c} << 16) | d;
  fixed.dwProductVersionMS = (DWORD{p} << 16) | q;
  fixed.dwProductVersionLS = (DWORD{r} << 16) | s;
  return fixed;
}

std::string BuildElf(const ElfImage& image) {
  ByteWriter contents(image.bigEndian);
  const std::uint64_t headerSize = image.is64 ? 64 : 52;
  // Holds the header's place, so that the buffer's size is already the file offset of whatever
  // comes next.
  contents.bytes.assign(headerSize, '\0');
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint64_t> sizes;
  for (const ElfSection& section : image.sections) {
    contents.PadTo(8);
    offsets.push_back(contents.bytes.size());
    const std::string notes = NoteBytes(section.notes, section.alignment, image.bigEndian);
    sizes.push_back(notes.size());
    contents.bytes += notes;
  }
  contents.PadTo(8);
  const std::uint64_t tableAt = contents.bytes.size();

  ByteWriter header(image.bigEndian);
  PutElfHeader(header, image, tableAt);
  // PutElfHeader yields exactly headerSize bytes, so this overwrites the placeholder without
  // moving the offsets recorded above.
  contents.bytes.replace(0, headerSize, header.bytes);

  ByteWriter table(image.bigEndian);
  PutSectionHeader(table, image.is64, 0, 0, 0, 0);
  for (std::size_t i = 0; i < image.sections.size(); ++i) {
    const ElfSection& section = image.sections[i];
    PutSectionHeader(table, image.is64, section.type, offsets[i], sizes[i], section.alignment);
  }
  return contents.bytes + table.bytes;
}

std::string ElfWithFixedInfo(const VS_FIXEDFILEINFO& fixed) {
  ElfImage image;
  image.sections.push_back(
      {7, 4, {{kVersionNoteName, kVersionNoteType, FixedInfoBytes(fixed, kNativeBigEndian)}}});
  return BuildElf(image);
}

std::string ElfWithVersion(WORD a, WORD b, WORD c, WORD d) {
  return ElfWithFixedInfo(FixedInfo(a, b, c, d));
}
