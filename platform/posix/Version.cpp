// Version information read from the ELF note that the build stores in the
// executable (see VersionNote.h). Only files of this machine's ELF class and
// byte order are read: the program asks for its own version, and another file
// simply has none. The file is outside input all the same: every offset and
// size in it is checked against the file before it is used, and anything that
// does not add up means "no version".
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/posix/Errors.h"
#include "platform/posix/FileDescriptor.h"
#include "platform/posix/VersionNote.h"

namespace {

#if UINTPTR_MAX > 0xFFFFFFFFu
using ElfHeader = Elf64_Ehdr;
using SectionHeader = Elf64_Shdr;
constexpr unsigned char kElfClass = ELFCLASS64;
#else
using ElfHeader = Elf32_Ehdr;
using SectionHeader = Elf32_Shdr;
constexpr unsigned char kElfClass = ELFCLASS32;
#endif
constexpr unsigned char kByteOrder =
    __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? ELFDATA2MSB : ELFDATA2LSB;
using NoteHeader = Elf64_Nhdr;  // the same three words in 32- and 64-bit files

// The error for a file that holds no readable version note.
constexpr DWORD kNoVersion = ENODATA;
// Note sections are a few hundred bytes; a larger one is not read.
constexpr std::uint64_t kMaxNoteSectionSize = 1 << 20;

// What GetFileVersionInfoA hands out: a key that tells VerQueryValueA the block
// is one of ours, then the fixed file information.
constexpr char kBlockKey[16] = "VS_VERSION_INFO";
struct VersionBlock {
  char key[sizeof(kBlockKey)];
  VS_FIXEDFILEINFO fixed;
};

// A regular file opened for reading, with bounds-checked reads. Devices and
// pipes are never opened: opening one can block or act on it.
class InputFile {
 public:
  explicit InputFile(const char* path) {
    struct stat status {};
    if (stat(path, &status) != 0) {
      error = errno;
      return;
    }
    if (!S_ISREG(status.st_mode)) {
      error = kNoVersion;
      return;
    }
    fd = FileDescriptor(open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsOpen()) {
      error = errno;
      return;
    }
    if (fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) error = kNoVersion;
    size = static_cast<std::uint64_t>(status.st_size);
  }

  // 0 when the file is open for reading, else the error.
  DWORD Error() const { return error; }
  std::uint64_t Size() const { return size; }

  // Fills out with length bytes from offset; false where they are not all there.
  bool ReadAt(std::uint64_t offset, std::uint64_t length, void* out) const {
    if (error != 0 || offset > size || length > size - offset) return false;
    auto* bytes = static_cast<char*>(out);
    while (length > 0) {
      const ssize_t got = pread(fd.Get(), bytes, length, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      bytes += got;
      offset += static_cast<std::uint64_t>(got);
      length -= static_cast<std::uint64_t>(got);
    }
    return true;
  }

 private:
  FileDescriptor fd;
  std::uint64_t size = 0;
  DWORD error = 0;
};

std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

bool IsVersionNote(const NoteHeader& header, const char* name) {
  return header.n_type == kVersionNoteType && header.n_namesz == sizeof(kVersionNoteName) &&
         std::memcmp(name, kVersionNoteName, sizeof(kVersionNoteName)) == 0 &&
         header.n_descsz == sizeof(VS_FIXEDFILEINFO);
}

// Walks the notes of one note section. Each name and descriptor starts at an
// offset that is a multiple of alignment from the section's start.
std::optional<VS_FIXEDFILEINFO> FindInNotes(const std::vector<char>& notes,
                                            std::uint64_t alignment) {
  std::uint64_t position = 0;
  NoteHeader header;
  while (notes.size() - position >= sizeof(header)) {
    std::memcpy(&header, notes.data() + position, sizeof(header));
    const std::uint64_t nameAt = position + sizeof(header);
    const std::uint64_t descAt = AlignUp(nameAt + header.n_namesz, alignment);
    if (descAt > notes.size() || header.n_descsz > notes.size() - descAt) return std::nullopt;
    if (IsVersionNote(header, notes.data() + nameAt)) {
      VS_FIXEDFILEINFO fixed;
      std::memcpy(&fixed, notes.data() + descAt, sizeof(fixed));
      if (fixed.dwSignature == VS_FFI_SIGNATURE) return fixed;
    }
    position = AlignUp(descAt + header.n_descsz, alignment);
    if (position > notes.size()) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<VS_FIXEDFILEINFO> FindInSection(const InputFile& file, std::uint64_t headerAt) {
  SectionHeader section;
  if (!file.ReadAt(headerAt, sizeof(section), &section) || section.sh_type != SHT_NOTE ||
      section.sh_size > kMaxNoteSectionSize)
    return std::nullopt;
  std::vector<char> notes(section.sh_size);
  if (!file.ReadAt(section.sh_offset, section.sh_size, notes.data())) return std::nullopt;
  return FindInNotes(notes, section.sh_addralign == 8 ? 8 : 4);
}

std::optional<VS_FIXEDFILEINFO> FindInSections(const InputFile& file) {
  ElfHeader elf;
  if (!file.ReadAt(0, sizeof(elf), &elf) || std::memcmp(elf.e_ident, ELFMAG, SELFMAG) != 0 ||
      elf.e_ident[EI_CLASS] != kElfClass || elf.e_ident[EI_DATA] != kByteOrder ||
      elf.e_ident[EI_VERSION] != EV_CURRENT)
    return std::nullopt;
  const std::uint64_t tableAt = elf.e_shoff;
  const std::uint64_t entrySize = elf.e_shentsize;
  // The whole table must lie in the file; one that runs past its end is corrupt.
  if (tableAt == 0 || entrySize < sizeof(SectionHeader) || tableAt > file.Size() ||
      elf.e_shnum * entrySize > file.Size() - tableAt)
    return std::nullopt;
  for (std::uint64_t index = 0; index < elf.e_shnum; ++index) {
    if (auto fixed = FindInSection(file, tableAt + index * entrySize)) return fixed;
  }
  return std::nullopt;
}

// The version note of the file at path, or the error that stands for its absence.
DWORD ReadVersionNote(const char* path, VS_FIXEDFILEINFO& fixed) {
  if (!path) return EINVAL;
  const InputFile file(path);
  if (file.Error() != 0) return file.Error();
  const std::optional<VS_FIXEDFILEINFO> found = FindInSections(file);
  if (!found) return kNoVersion;
  fixed = *found;
  return 0;
}

}  // namespace

DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
  if (lpdwHandle) *lpdwHandle = 0;
  VS_FIXEDFILEINFO fixed;
  const DWORD error = ReadVersionNote(lptstrFilename, fixed);
  if (error != 0) return FailWith(error, DWORD{0});
  return sizeof(VersionBlock);
}

BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
  if (!lpData) return FailWith(EINVAL, FALSE);
  VersionBlock block{};
  const DWORD error = ReadVersionNote(lptstrFilename, block.fixed);
  if (error != 0) return FailWith(error, FALSE);
  if (dwLen < sizeof(block)) return FailWith(ENOBUFS, FALSE);
  std::memcpy(block.key, kBlockKey, sizeof(kBlockKey));
  std::memcpy(lpData, &block, sizeof(block));
  return TRUE;
}

BOOL VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen) {
  if (!pBlock || !lpSubBlock || !lplpBuffer) return FailWith(EINVAL, FALSE);
  const auto* block = static_cast<const char*>(pBlock);
  if (std::memcmp(block + offsetof(VersionBlock, key), kBlockKey, sizeof(kBlockKey)) != 0)
    return FailWith(EINVAL, FALSE);
  if (std::strcmp(lpSubBlock, "\\") != 0) return FailWith(kNoVersion, FALSE);
  *lplpBuffer = const_cast<char*>(block + offsetof(VersionBlock, fixed));
  if (puLen) *puLen = sizeof(VS_FIXEDFILEINFO);
  return TRUE;
}
