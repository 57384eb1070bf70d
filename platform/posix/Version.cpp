// Version information read from an ELF note (see VersionNote.h). The file is
// outside input: every offset and size in it is checked against the file before
// it is used, and anything that does not add up means "no version".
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

// A regular file opened for reading, with bounds-checked reads.
class InputFile {
 public:
  // Devices and pipes are never opened: opening one can block or act on it.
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
    if (fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
      error = kNoVersion;
      return;
    }
    size = static_cast<std::uint64_t>(status.st_size);
  }

  // 0 when the file is open for reading, else the error.
  DWORD Error() const { return error; }
  std::uint64_t Size() const { return size; }

  // Fills out with length bytes from offset; false where they are not all there.
  bool ReadAt(std::uint64_t offset, std::uint64_t length, void* out) const {
    if (offset > size || length > size - offset) return false;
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

// Multi-byte fields as the file stores them, converted to this machine's order.
class ByteOrder {
 public:
  explicit ByteOrder(bool bigEndian) : swap(bigEndian != IsHostBigEndian()) {}

  template <class T>
  T operator()(T value) const {
    if (!swap) return value;
    T swapped{};
    const auto* from = reinterpret_cast<const unsigned char*>(&value);
    auto* to = reinterpret_cast<unsigned char*>(&swapped);
    for (std::size_t i = 0; i < sizeof(T); ++i) to[i] = from[sizeof(T) - 1 - i];
    return swapped;
  }

 private:
  static bool IsHostBigEndian() {
    const std::uint16_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 0;
  }

  bool swap;
};

struct Elf32 {
  using Ehdr = Elf32_Ehdr;
  using Shdr = Elf32_Shdr;
};
struct Elf64 {
  using Ehdr = Elf64_Ehdr;
  using Shdr = Elf64_Shdr;
};

std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// The version note's descriptor, if this note is the version note.
std::optional<VS_FIXEDFILEINFO> DecodeVersionNote(const Elf64_Nhdr& header, const char* name,
                                                  const char* desc, const ByteOrder& order) {
  if (order(header.n_type) != kVersionNoteType ||
      order(header.n_namesz) != sizeof(kVersionNoteName) ||
      std::memcmp(name, kVersionNoteName, sizeof(kVersionNoteName)) != 0 ||
      order(header.n_descsz) != sizeof(VS_FIXEDFILEINFO))
    return std::nullopt;
  DWORD fields[sizeof(VS_FIXEDFILEINFO) / sizeof(DWORD)];
  std::memcpy(fields, desc, sizeof(fields));
  for (DWORD& field : fields) field = order(field);
  VS_FIXEDFILEINFO fixed;
  std::memcpy(&fixed, fields, sizeof(fixed));
  if (fixed.dwSignature != VS_FFI_SIGNATURE) return std::nullopt;
  return fixed;
}

// Walks the notes of one note section. Each name and descriptor starts at an
// offset that is a multiple of alignment from the section's start.
std::optional<VS_FIXEDFILEINFO> FindInNotes(const std::vector<char>& notes, std::uint64_t alignment,
                                            const ByteOrder& order) {
  std::uint64_t position = 0;
  Elf64_Nhdr header;  // 32- and 64-bit note headers are the same three words
  while (notes.size() - position >= sizeof(header)) {
    std::memcpy(&header, notes.data() + position, sizeof(header));
    const std::uint64_t nameAt = position + sizeof(header);
    const std::uint64_t descAt = AlignUp(nameAt + order(header.n_namesz), alignment);
    const std::uint64_t descSize = order(header.n_descsz);
    if (descAt > notes.size() || descSize > notes.size() - descAt) return std::nullopt;
    if (auto fixed = DecodeVersionNote(header, notes.data() + nameAt, notes.data() + descAt, order))
      return fixed;
    position = AlignUp(descAt + descSize, alignment);
    if (position > notes.size()) return std::nullopt;
  }
  return std::nullopt;
}

template <class Elf>
std::optional<VS_FIXEDFILEINFO> FindInSection(const InputFile& file, const ByteOrder& order,
                                              std::uint64_t headerAt) {
  typename Elf::Shdr section;
  if (!file.ReadAt(headerAt, sizeof(section), &section) || order(section.sh_type) != SHT_NOTE)
    return std::nullopt;
  const std::uint64_t size = order(section.sh_size);
  if (size > kMaxNoteSectionSize) return std::nullopt;
  std::vector<char> notes(size);
  if (!file.ReadAt(order(section.sh_offset), size, notes.data())) return std::nullopt;
  return FindInNotes(notes, order(section.sh_addralign) == 8 ? 8 : 4, order);
}

template <class Elf>
std::optional<VS_FIXEDFILEINFO> FindInSections(const InputFile& file, const ByteOrder& order) {
  typename Elf::Ehdr elf;
  if (!file.ReadAt(0, sizeof(elf), &elf)) return std::nullopt;
  const std::uint64_t tableAt = order(elf.e_shoff);
  const std::uint64_t entrySize = order(elf.e_shentsize);
  const std::uint64_t count = order(elf.e_shnum);
  // The whole table must lie in the file; one that runs past its end is corrupt.
  if (tableAt == 0 || entrySize < sizeof(typename Elf::Shdr) || tableAt > file.Size() ||
      count * entrySize > file.Size() - tableAt)
    return std::nullopt;
  for (std::uint64_t index = 0; index < count; ++index) {
    if (auto fixed = FindInSection<Elf>(file, order, tableAt + index * entrySize)) return fixed;
  }
  return std::nullopt;
}

// The version note of the file at path, or the error that stands for its absence.
DWORD ReadVersionNote(const char* path, VS_FIXEDFILEINFO& fixed) {
  if (!path) return EINVAL;
  const InputFile file(path);
  if (file.Error() != 0) return file.Error();
  unsigned char ident[EI_NIDENT];
  if (!file.ReadAt(0, sizeof(ident), ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0 ||
      ident[EI_VERSION] != EV_CURRENT ||
      (ident[EI_DATA] != ELFDATA2LSB && ident[EI_DATA] != ELFDATA2MSB))
    return kNoVersion;
  const ByteOrder order(ident[EI_DATA] == ELFDATA2MSB);
  std::optional<VS_FIXEDFILEINFO> found;
  if (ident[EI_CLASS] == ELFCLASS32) found = FindInSections<Elf32>(file, order);
  if (ident[EI_CLASS] == ELFCLASS64) found = FindInSections<Elf64>(file, order);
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
