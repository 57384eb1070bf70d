// The version-information calls over files whose ELF notes are laid out case
// by case: where the version is found, and every way a file can lack one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/posix/VersionNote.h"
#include "platform/win32.h"
#include "tests/support/ElfFile.h"
#include "tests/support/TempFolder.h"

namespace {

// A VS_FIXEDFILEINFO record is wrapped in an ELF note, the note in an ElfImage, and BuildElf turns
// that into bytes written to a temporary folder, whose path goes to the version calls. The calls
// build on each other: the first gives the block size, the second fills a block of that size, and
// VerQueryValueA finds the record inside it. Failures are reported as errno values through
// GetLastError, so the tests clear it before a call whose error they check. Parameterized suites
// vary the layout, the kind of file or one damaged field, and the closing tests cover the caller's
// arguments.
constexpr std::uint32_t kSectionNote = 7;
// These two are ELF's SHT_NOTE and SHT_PROGBITS. The second lets a case store a well-formed note
// where the section type alone must keep it from counting.
constexpr std::uint32_t kSectionData = 1;

// GoogleTest makes a new fixture, and with it a new TempFolder, for each test and each parameter.
class VersionInfoFiles : public ::testing::Test {
 protected:
  std::string PathOf(const char* name) const { return folder / name; }

  // The name is the same on every call, so a test that writes repeatedly gets the same path and
  // relies on the new bytes replacing the old ones.
  std::string Write(const std::string& bytes) const {
    const std::string path = PathOf("file");
    WriteWholeFile(path, bytes);
    return path;
  }

  TempFolder folder;
};

// bigEndian sets the byte order of the descriptor only; the order of the file around it is chosen
// in ElfImage, and a case for a foreign machine has to switch both.
ElfNote VersionNoteOf(const VS_FIXEDFILEINFO& fixed, bool bigEndian = kNativeBigEndian) {
  return {kVersionNoteName, kVersionNoteType, FixedInfoBytes(fixed, bigEndian)};
}

// A well-formed note that is not the version: type 3 under the name GNU is a build ID. Its 12
// header bytes, 4 name bytes and 20 descriptor bytes make 36, which is no multiple of 8, so the
// padding after it matters in a section aligned to eight bytes.
ElfNote BuildIdNote() { return {"GNU", 3, std::vector<std::uint8_t>(20, 0x5A)}; }

// ---- Files that carry the version --------------------------------------------

struct CarrierCase {
  const char* description;
  // Takes the record as an argument, so the test picks the values and the case only decides where
  // the note lies.
  std::function<ElfImage(const VS_FIXEDFILEINFO&)> image;
};
// GoogleTest finds this overload by argument lookup and prints the description in place of the
// parameter's raw bytes.
void PrintTo(const CarrierCase& c, std::ostream* out) { *out << c.description; }

class VersionCarrier : public VersionInfoFiles,
                       public ::testing::WithParamInterface<CarrierCase> {};

// Every field of the stored record comes back, and the pointer lies in the block.
TEST_P(VersionCarrier, HandsOutTheStoredFixedInfoInsideTheCallersBlock) {
  // The seven values set below all differ, so two of those fields exchanged on the way would fail
  // the final memcmp.
  VS_FIXEDFILEINFO stored = FixedInfo(1, 2, 3, 4, 5, 6, 7, 8);
  stored.dwFileFlagsMask = 0x3F;
  stored.dwFileFlags = 0x2;
  stored.dwFileOS = 0x40004;
  stored.dwFileType = 1;
  stored.dwFileSubtype = 9;
  stored.dwFileDateMS = 0x01020304;
  stored.dwFileDateLS = 0xA0B0C0D0;
  const std::string path = Write(BuildElf(GetParam().image(stored)));

  // A value other than 0 beforehand shows that the call itself wrote the 0 checked below.
  DWORD handle = 12345;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  // The block may be larger than the record; callers must allocate what is reported, not the size
  // of the struct.
  ASSERT_GE(size, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(handle, 0u);

  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));
  LPVOID fixed = nullptr;
  UINT fixedSize = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &fixed, &fixedSize));
  ASSERT_EQ(fixedSize, sizeof(VS_FIXEDFILEINFO));
  const char* at = static_cast<const char*>(fixed);
  // The record has to start and end within the caller's block, so it lives exactly as long as that
  // block and needs no release of its own.
  ASSERT_GE(at, block.data());
  ASSERT_LE(at + fixedSize, block.data() + block.size());
  EXPECT_EQ(std::memcmp(at, &stored, sizeof(stored)), 0);
}

// The lambda at the end names each test after its description, so descriptions must be unique and
// made of letters and digits, without spaces. The same holds for the other suites here.
INSTANTIATE_TEST_SUITE_P(
    Layouts, VersionCarrier,
    ::testing::Values(
        CarrierCase{
            "AloneInItsSection",
            [](const VS_FIXEDFILEINFO& f) {
              return ElfImage{kNative64, kNativeBigEndian, {{kSectionNote, 4, {VersionNoteOf(f)}}}};
            }},
        CarrierCase{"AfterAnotherNoteInItsSection",
                    [](const VS_FIXEDFILEINFO& f) {
                      // The reader has to step over the first note by its sizes to reach the
                      // second.
                      return ElfImage{kNative64,
                                      kNativeBigEndian,
                                      {{kSectionNote, 4, {BuildIdNote(), VersionNoteOf(f)}}}};
                    }},
        CarrierCase{"InTheSecondNoteSection",
                    [](const VS_FIXEDFILEINFO& f) {
                      // A note section without the version must not end the search.
                      return ElfImage{kNative64,
                                      kNativeBigEndian,
                                      {{kSectionNote, 4, {BuildIdNote()}},
                                       {kSectionNote, 4, {VersionNoteOf(f)}}}};
                    }},
        CarrierCase{"InASectionAlignedToEightBytes",
                    [](const VS_FIXEDFILEINFO& f) {
                      // After the 36 bytes of the first note, padding to eight continues at 40,
                      // not at 36.
                      return ElfImage{kNative64,
                                      kNativeBigEndian,
                                      {{kSectionNote, 8, {BuildIdNote(), VersionNoteOf(f)}}}};
                    }},
        CarrierCase{"AfterADataSection",
                    [](const VS_FIXEDFILEINFO& f) {
                      return ElfImage{kNative64,
                                      kNativeBigEndian,
                                      {{kSectionData, 4, {BuildIdNote()}},
                                       {kSectionNote, 4, {VersionNoteOf(f)}}}};
                    }}),
    [](const auto& info) { return std::string(info.param.description); });

// ---- Files without a version ---------------------------------------------------

struct NoVersionCase {
  const char* description;
  // Makes the file in folder; returns its name, or null for a null name.
  std::function<const char*(const TempFolder& folder)> make;
  // Both the size call and the fill call must report this same code.
  DWORD error;
};
void PrintTo(const NoVersionCase& c, std::ostream* out) { *out << c.description; }

// The cases return a bare pointer, so the text must outlive the lambda that made it. There is one
// string for all cases: assigning it again ends the use of the pointer returned before.
std::string namedPath;  // keeps the text a case's name points at

const char* WriteNamed(const TempFolder& folder, const std::string& bytes) {
  namedPath = folder / "file";
  WriteWholeFile(namedPath, bytes);
  return namedPath.c_str();
}

const char* WriteImage(const TempFolder& folder, const ElfImage& image) {
  return WriteNamed(folder, BuildElf(image));
}

// Puts the note alone in a section of an otherwise native file, so a refusal can only come from
// the note or the section type.
ElfImage WithNote(const ElfNote& note, std::uint32_t sectionType = kSectionNote) {
  return ElfImage{kNative64, kNativeBigEndian, {{sectionType, 4, {note}}}};
}

// The index counts into ELF's identification bytes: 4 is the class, 5 the byte order and 6 the
// version. The cases store 3, 0 and 2 there, which no valid file has, and leave the rest of a good
// file unchanged. The index is not checked and must lie within the file.
std::string ElfWithIdentByte(int index, char value) {
  std::string bytes = ElfWithVersion(1, 2, 3, 4);
  bytes[index] = value;
  return bytes;
}

class NoVersion : public VersionInfoFiles, public ::testing::WithParamInterface<NoVersionCase> {};

TEST_P(NoVersion, SizeIsZeroAndTheLastErrorSaysWhy) {
  const char* name = GetParam().make(folder);
  SetLastError(0);
  DWORD handle = 12345;
  EXPECT_EQ(GetFileVersionInfoSizeA(name, &handle), 0u);
  EXPECT_EQ(GetLastError(), GetParam().error);
  EXPECT_EQ(handle, 0u);

  // At 4096 bytes the buffer has ample room for a 52-byte record, so its size cannot cause the
  // failure, and the fill pattern reveals any byte written before the call gave up.
  std::vector<char> block(4096, '\x55');
  SetLastError(0);
  EXPECT_FALSE(GetFileVersionInfoA(name, 0, block.size(), block.data()));
  EXPECT_EQ(GetLastError(), GetParam().error);
  EXPECT_EQ(block, std::vector<char>(4096, '\x55'));
}

VS_FIXEDFILEINFO WithSignature(DWORD signature) {
  VS_FIXEDFILEINFO fixed = FixedInfo(1, 2, 3, 4);
  fixed.dwSignature = signature;
  return fixed;
}

// Growing appends zero bytes, shrinking drops bytes from the end; the caller's vector is untouched
// because the argument is a copy.
std::vector<std::uint8_t> Resized(std::vector<std::uint8_t> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// A complete descriptor in little-endian order, whatever the machine; cases combine it with a
// wrong name, type or length.
const std::vector<std::uint8_t> kGoodDesc = FixedInfoBytes(FixedInfo(1, 2, 3, 4), false);

// The error tells three situations apart: EINVAL for a null name, ENOENT for a path where nothing
// exists, and ENODATA for something that exists but carries no version this reader accepts,
// folders and pipes included.
INSTANTIATE_TEST_SUITE_P(
    Files, NoVersion,
    ::testing::Values(
        NoVersionCase{"NullName", [](const TempFolder&) -> const char* { return nullptr; }, EINVAL},
        NoVersionCase{"EmptyName", [](const TempFolder&) { return ""; }, ENOENT},
        NoVersionCase{"MissingFile",
                      [](const TempFolder& folder) {
                        namedPath = folder / "missing";
                        return namedPath.c_str();
                      },
                      ENOENT},
        NoVersionCase{"Folder",
                      [](const TempFolder& folder) {
                        namedPath = folder.Path();
                        return namedPath.c_str();
                      },
                      ENODATA},
        // A pipe nobody writes to: opening it to read would wait forever.
        NoVersionCase{"Pipe",
                      [](const TempFolder& folder) {
                        namedPath = folder / "pipe";
                        EXPECT_EQ(mkfifo(namedPath.c_str(), 0600), 0);
                        return namedPath.c_str();
                      },
                      ENODATA},
        NoVersionCase{"EmptyFile", [](const TempFolder& f) { return WriteNamed(f, ""); }, ENODATA},
        NoVersionCase{"TextFile",
                      [](const TempFolder& f) { return WriteNamed(f, "Pinlatch 1.2.3.4\n"); },
                      ENODATA},
        NoVersionCase{"ElfWithoutSections",
                      [](const TempFolder& f) { return WriteImage(f, ElfImage{}); }, ENODATA},
        NoVersionCase{"ElfWithAnotherNoteOnly",
                      [](const TempFolder& f) { return WriteImage(f, WithNote(BuildIdNote())); },
                      ENODATA},
        NoVersionCase{"VersionNoteInADataSection",
                      [](const TempFolder& f) {
                        return WriteImage(
                            f, WithNote(VersionNoteOf(FixedInfo(1, 2, 3, 4)), kSectionData));
                      },
                      ENODATA},
        NoVersionCase{"OtherNoteName",
                      [](const TempFolder& f) {
                        // Only the last letter differs and the length is the same, so comparing
                        // name sizes is not enough.
                        return WriteImage(f, WithNote({"Pinlatcx", kVersionNoteType, kGoodDesc}));
                      },
                      ENODATA},
        NoVersionCase{"LongerNoteName",
                      [](const TempFolder& f) {
                        // The extra character at the end catches a comparison that stops after the
                        // expected name's length.
                        return WriteImage(f, WithNote({"Pinlatch2", kVersionNoteType, kGoodDesc}));
                      },
                      ENODATA},
        NoVersionCase{
            "OtherNoteType",
            [](const TempFolder& f) {
              return WriteImage(f, WithNote({kVersionNoteName, kVersionNoteType + 1, kGoodDesc}));
            },
            ENODATA},
        NoVersionCase{"WrongSignature",
                      [](const TempFolder& f) {
                        // This is the usual signature 0xFEEF04BD with its bytes reversed, as a
                        // record read in the wrong byte order would show it.
                        return WriteImage(f, WithNote(VersionNoteOf(WithSignature(0xBD04EFFE))));
                      },
                      ENODATA},
        NoVersionCase{"DescriptorOneWordShort",
                      [](const TempFolder& f) {
                        return WriteImage(f, WithNote({kVersionNoteName, kVersionNoteType,
                                                       Resized(kGoodDesc, kGoodDesc.size() - 4)}));
                      },
                      ENODATA},
        NoVersionCase{"DescriptorOneWordLong",
                      [](const TempFolder& f) {
                        // Four extra zero bytes make 56 instead of 52: the descriptor's length
                        // must match exactly, not merely suffice.
                        return WriteImage(f, WithNote({kVersionNoteName, kVersionNoteType,
                                                       Resized(kGoodDesc, kGoodDesc.size() + 4)}));
                      },
                      ENODATA},
        // Another machine's file: the version note is there, but only this
        // machine's own kind of file is read.
        NoVersionCase{"OtherElfClass",
                      [](const TempFolder& f) {
                        return WriteImage(
                            f,
                            ElfImage{!kNative64,
                                     kNativeBigEndian,
                                     {{kSectionNote, 4, {VersionNoteOf(FixedInfo(1, 2, 3, 4))}}}});
                      },
                      ENODATA},
        NoVersionCase{"OtherByteOrder",
                      [](const TempFolder& f) {
                        // File and descriptor are both switched, so this is a consistent file of
                        // the other byte order rather than a mixed one.
                        return WriteImage(
                            f, ElfImage{
                                   kNative64,
                                   !kNativeBigEndian,
                                   {{kSectionNote,
                                     4,
                                     {VersionNoteOf(FixedInfo(1, 2, 3, 4), !kNativeBigEndian)}}}});
                      },
                      ENODATA},
        NoVersionCase{"UnknownElfClass",
                      [](const TempFolder& f) { return WriteNamed(f, ElfWithIdentByte(4, 3)); },
                      ENODATA},
        NoVersionCase{"UnknownByteOrder",
                      [](const TempFolder& f) { return WriteNamed(f, ElfWithIdentByte(5, 0)); },
                      ENODATA},
        NoVersionCase{"UnknownElfVersion",
                      [](const TempFolder& f) { return WriteNamed(f, ElfWithIdentByte(6, 2)); },
                      ENODATA}),
    [](const auto& info) { return std::string(info.param.description); });

// ---- Broken files ----------------------------------------------------------------

TEST_F(VersionInfoFiles, EveryShortenedCopyOfAVersionedFileHasNoVersion) {
  // Two notes make the cuts fall inside a note that is skipped as well as inside the one wanted.
  const std::string whole = BuildElf(
      ElfImage{kNative64,
               kNativeBigEndian,
               {{kSectionNote, 4, {BuildIdNote(), VersionNoteOf(FixedInfo(1, 2, 3, 4))}}}});
  // Without this check the loop would also pass if the uncut file had no version to lose.
  ASSERT_NE(GetFileVersionInfoSizeA(Write(whole).c_str(), nullptr), 0u);
  // Runs from the empty file to one byte short of the whole, so even losing the last byte must
  // cost the version.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    EXPECT_EQ(GetFileVersionInfoSizeA(Write(whole.substr(0, length)).c_str(), nullptr), 0u)
        << "file cut to " << length << " bytes";
  }
}

// Places in the file from ElfWithVersion on a 64-bit little-endian machine.
constexpr std::size_t kSectionTableAtField = 0x28;
// These are the places of e_shentsize and e_shnum in the 64-bit ELF header; the table's offset,
// e_shoff, is at 0x28.
constexpr std::size_t kSectionEntrySizeField = 0x3A;
constexpr std::size_t kSectionCountField = 0x3C;
// The 64-bit ELF header is 64 bytes long, and the note follows it directly.
constexpr std::size_t kNoteAt = 64;
// Section headers are 64 bytes each and entry 0 is ELF's reserved null entry, so the note
// section's header is the second.
constexpr std::size_t kNoteSectionHeader = 64;  // from the table's start
constexpr std::size_t kSectionOffsetField = 0x18;
constexpr std::size_t kSectionSizeField = 0x20;

// One overwrite of a good file: the low width bytes of value go to place, lowest byte first. Width
// is at most 8, the size of value.
struct Corruption {
  const char* description;
  bool inSectionTable;  // place counts from the note section's header
  std::size_t place;
  int width;
  std::uint64_t value;
};
void PrintTo(const Corruption& c, std::ostream* out) { *out << c.description; }

class CorruptElf : public VersionInfoFiles, public ::testing::WithParamInterface<Corruption> {};

TEST_P(CorruptElf, HasNoVersion) {
  if (!kNative64 || kNativeBigEndian) GTEST_SKIP() << "the field places are a 64-bit LE file's";
  std::string bytes = ElfWithVersion(1, 2, 3, 4);
  std::uint64_t tableAt = 0;
  // Read before the overwrite, because some cases damage this very field. A plain memcpy gives the
  // right number since only little-endian machines get past the skip.
  std::memcpy(&tableAt, bytes.data() + kSectionTableAtField, sizeof(tableAt));
  const Corruption& corruption = GetParam();
  // For the section's offset field this gives tableAt + 64 + 0x18; header and note fields count
  // from the start of the file.
  const std::size_t place =
      corruption.place + (corruption.inSectionTable ? tableAt + kNoteSectionHeader : 0);
  for (int i = 0; i < corruption.width; ++i)
    bytes[place + i] = static_cast<char>(corruption.value >> (8 * i));
  SetLastError(0);
  EXPECT_EQ(GetFileVersionInfoSizeA(Write(bytes).c_str(), nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENODATA));
}

// Values of 1u << 20 lie a megabyte out, far past this small file. Those near ~0ull target sums:
// an offset of 2^64 - 9 plus a length of 9 or more wraps to a small number that would look in
// range. Entries of 40 bytes are the 32-bit size, too short for 64-bit headers. A section of 12 +
// 12 + 48 = 72 bytes holds the note's header, its padded name and only 48 of the 52 descriptor
// bytes. A note size of 0xFFFFFFFF rounded up to four in 32 bits becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Fields, CorruptElf,
    ::testing::Values(
        Corruption{"TableBeyondTheEnd", false, kSectionTableAtField, 8, 1u << 20},
        Corruption{"TableAtTheLastAddress", false, kSectionTableAtField, 8, ~0ull - 8},
        Corruption{"NoTable", false, kSectionTableAtField, 8, 0},
        Corruption{"EntriesTooSmall", false, kSectionEntrySizeField, 2, 40},
        Corruption{"TooManyEntries", false, kSectionCountField, 2, 0xFFFF},
        Corruption{"NoEntries", false, kSectionCountField, 2, 0},
        Corruption{"SectionBeyondTheEnd", true, kSectionOffsetField, 8, 1u << 20},
        Corruption{"SectionEndWrapsAround", true, kSectionOffsetField, 8, ~0ull - 8},
        Corruption{"SectionLongerThanTheFile", true, kSectionSizeField, 8, 1u << 20},
        Corruption{"SectionOfHugeSize", true, kSectionSizeField, 8, ~0ull},
        Corruption{"SectionCutBeforeTheDescriptorEnds", true, kSectionSizeField, 8, 12 + 12 + 48},
        Corruption{"NameSizeOfAllOnes", false, kNoteAt, 4, 0xFFFFFFFF},
        Corruption{"DescriptorSizeOfAllOnes", false, kNoteAt + 4, 4, 0xFFFFFFFF}),
    [](const auto& info) { return std::string(info.param.description); });

// ---- The caller's buffer and the sub-blocks -------------------------------------

TEST_F(VersionInfoFiles, ABufferTooSmallIsRefusedAndLeftUntouched) {
  const std::string path = Write(ElfWithVersion(1, 2, 3, 4));
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
  ASSERT_NE(size, 0u);
  // The memory is really large enough, and the 16 spare bytes would show a write past the end;
  // only the size passed, one byte short, says the buffer is too small.
  std::vector<char> block(size + 16, '\x55');
  SetLastError(0);
  EXPECT_FALSE(GetFileVersionInfoA(path.c_str(), 0, size - 1, block.data()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOBUFS));
  EXPECT_EQ(block, std::vector<char>(size + 16, '\x55'));

  SetLastError(0);
  // With the correct size, the null pointer alone must bring the refusal, under a different code
  // than the short buffer.
  EXPECT_FALSE(GetFileVersionInfoA(path.c_str(), 0, size, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(EINVAL));
}

TEST_F(VersionInfoFiles, OnlyTheRootSubBlockIsThere) {
  const std::string path = Write(ElfWithVersion(1, 2, 3, 4));
  std::vector<char> block(GetFileVersionInfoSizeA(path.c_str(), nullptr));
  ASSERT_FALSE(block.empty());
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, block.size(), block.data()));
  // The block is properly filled, so each refusal is about the name alone: the empty string, a
  // doubled backslash and a forward slash do not stand for the root, and the Windows string and
  // translation entries are not provided.
  for (const char* subBlock :
       {"", "\\\\", "/", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904b0\\FileVersion"}) {
    LPVOID value = nullptr;
    UINT length = 77;
    SetLastError(0);
    EXPECT_FALSE(VerQueryValueA(block.data(), subBlock, &value, &length)) << subBlock;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENODATA)) << subBlock;
    EXPECT_EQ(value, nullptr) << subBlock;
  }
}

TEST(VersionQuery, RefusesMissingArgumentsAndBlocksItDidNotFill) {
  // Blocks are told apart by content: 256 zero bytes are big enough but do not hold what
  // GetFileVersionInfoA writes.
  std::vector<char> notABlock(256, '\0');
  LPVOID value = nullptr;
  UINT length = 0;
  struct Case {
    LPCVOID block;
    LPCSTR subBlock;
    LPVOID* buffer;
  };
  // The first three calls each pass one null argument; the last passes none, so only the content
  // of its block can cause the refusal.
  for (const Case& call :
       {Case{nullptr, "\\", &value}, Case{notABlock.data(), nullptr, &value},
        Case{notABlock.data(), "\\", nullptr}, Case{notABlock.data(), "\\", &value}}) {
    SetLastError(0);
    EXPECT_FALSE(VerQueryValueA(call.block, call.subBlock, call.buffer, &length));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EINVAL));
  }
  // Three of the four calls could have written here, and a refused call must leave the caller's
  // pointer alone.
  EXPECT_EQ(value, nullptr);
}

}  // namespace
