// The profile functions over INI files: which value a read finds (the INI
// file object finds the same), what a write changes and keeps, and how writes
// fail.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "platform/vcl/IniFiles.h"
#include "platform/win32.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Utf16File.h"

namespace {

// Reads one value through a 4096-byte buffer. The returned length must equal strlen, which proves
// that the result is terminated and holds no NUL byte of its own. "<default>" stands for "nothing
// found", so a test can tell that from a value that is there but empty. The fallback may be null.
std::string ReadValue(const std::string& path, const char* section, const char* key,
                      const char* fallback = "<default>") {
  char buffer[4096];
  const DWORD length =
      GetPrivateProfileStringA(section, key, fallback, buffer, sizeof buffer, path.c_str());
  EXPECT_EQ(length, std::strlen(buffer));
  return buffer;
}

// Masks off the file type and keeps the permission bits with set-user-ID, set-group-ID and sticky.
// stat follows symbolic links, so for a link this is the mode of its target.
mode_t ModeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// GoogleTest builds a new fixture for each TEST_F, so no test sees a settings.ini that another one
// wrote.
class ProfileTest : public ::testing::Test {
 protected:
  // Must stay declared before path, whose initializer uses it: members are initialized in the
  // order of their declaration.
  TempFolder folder;
  const std::string path = folder / "settings.ini";
};

// One file and one lookup in it. An expected "<default>" means that the lookup must find nothing.
struct ReadCase {
  const char* name;
  // A std::string and not a char pointer, as some contents hold NUL bytes that would cut a C
  // string short.
  std::string content;
  const char* section;
  const char* key;
  const char* expected;
};

TEST_F(ProfileTest, ReadFindsTheValueAsTheFileRulesSay) {
  using namespace std::string_literals;
  // Contents with NUL bytes need the s suffix; a plain literal would end at the first NUL. The
  // literal in "NUL ends the value" is also split after \0, because \000 written in one piece
  // would be a single octal escape. As split, the file holds 4, NUL, 0, 0 and the read stops at
  // "4".
  const ReadCase cases[] = {
      {"plain", "[frmMain]\r\nAppWidth=400\r\n", "frmMain", "AppWidth", "400"},
      {"names in the file ignore case", "[FRMMAIN]\nappwidth=400\n", "frmMain", "AppWidth", "400"},
      {"names asked for ignore case and blanks", "[frmMain]\nAppWidth=400\n", " FrmMain ",
       "APPWIDTH\t", "400"},
      {"blanks around names and value", " \t[ frmMain ] \r\n  AppWidth \t=  400 x \t\r\n",
       "frmMain", "AppWidth", "400 x"},
      {"double quotes stripped", "[frmMain]\nAppWidth=\" 400 \"\n", "frmMain", "AppWidth", " 400 "},
      {"single quotes stripped", "[frmMain]\nAppWidth='a'\n", "frmMain", "AppWidth", "a"},
      {"unmatched quotes kept", "[frmMain]\nAppWidth=\"400'\n", "frmMain", "AppWidth", "\"400'"},
      {"lone quote kept", "[frmMain]\nAppWidth=\"\n", "frmMain", "AppWidth", "\""},
      {"empty value is a value", "[frmMain]\nAppWidth=\n", "frmMain", "AppWidth", ""},
      {"first key wins", "[frmMain]\nAppWidth=1\nAppWidth=2\n", "frmMain", "AppWidth", "1"},
      {"first section holding the key wins",
       "[frmMain]\nOther=1\n[frmMain]\nAppWidth=2\n[frmMain]\nAppWidth=3\n", "frmMain", "AppWidth",
       "2"},
      {"key of another section", "[Logging]\nAppWidth=1\n", "frmMain", "AppWidth", "<default>"},
      {"key before any section", "AppWidth=1\n[frmMain]\n", "frmMain", "AppWidth", "<default>"},
      {"comment lines", "[frmMain]\n;AppWidth=1\n  ; AppWidth=2\n", "frmMain", "AppWidth",
       "<default>"},
      {"semicolon inside a value", "[frmMain]\nAppWidth=1 ; two\n", "frmMain", "AppWidth",
       "1 ; two"},
      {"equals sign inside a value", "[frmMain]\nAppWidth=a=b\n", "frmMain", "AppWidth", "a=b"},
      {"text after the header", "[frmMain] ; main window\nAppWidth=1\n", "frmMain", "AppWidth",
       "1"},
      {"header without its bracket", "[frmMain\nAppWidth=1\n", "frmMain", "AppWidth", "1"},
      {"key line without equals sign", "[frmMain]\nAppWidth\nAppWidth=1\n", "frmMain", "AppWidth",
       "1"},
      {"byte-order mark", "\xEF\xBB\xBF[frmMain]\r\nAppWidth=1\r\n", "frmMain", "AppWidth", "1"},
      {"CR LF and LF mixed", "[frmMain]\r\nA=1\nAppWidth=2\r\nB=3\n", "frmMain", "AppWidth", "2"},
      {"CR alone ends a line", "[frmMain]\rA=1\rAppWidth=2\r", "frmMain", "AppWidth", "2"},
      {"LF CR is two line ends", "[frmMain]\n\rAppWidth=2\n\r", "frmMain", "AppWidth", "2"},
      {"long runs of empty lines",
       std::string(15, '\n') + "[frmMain]" + std::string(40, '\r') + "AppWidth=2", "frmMain",
       "AppWidth", "2"},
      {"UTF-16LE", Utf16Le("[frmMain]\r\nAppWidth=Größe €\r\n"), "frmMain", "AppWidth", "Größe €"},
      {"a key named alone has no value", "[frmMain]\nAppWidth\n", "frmMain", "AppWidth",
       "<default>"},
      {"no line break at the end", "[frmMain]\nAppWidth=7", "frmMain", "AppWidth", "7"},
      {"NUL ends the value",
       "[frmMain]\nAppWidth=4\0"s
       "00\n",
       "frmMain", "AppWidth", "4"},
      {"binary bytes before", "\x01\xff\xfe\0 junk\n[frmMain]\nAppWidth=5\n"s, "frmMain",
       "AppWidth", "5"},
      {"empty file", "", "frmMain", "AppWidth", "<default>"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same file, so a lookup that returned content kept from an earlier
    // read would fail here.
    WriteWholeFile(path, c.content);
    EXPECT_EQ(ReadValue(path, c.section, c.key), c.expected);
    // The INI file object has to give the same answer as the function, for values found and for
    // defaults alike. A change to the parsing rules must therefore hold on both paths.
    EXPECT_EQ(TIniFile(path).ReadString(c.section, c.key, "<default>"), c.expected);
  }
}

TEST_F(ProfileTest, ReadCopiesAtMostSizeLessOneCharacters) {
  WriteWholeFile(path, "[s]\nk=abcdef\n");
  // The sizes cover the edges for the six-character value: 0 has no room even for the NUL, 1 holds
  // only the NUL, 6 is one short, 7 fits exactly and 16 leaves room to spare.
  for (const DWORD size : {0u, 1u, 2u, 4u, 6u, 7u, 16u}) {
    SCOPED_TRACE(size);
    // The filler shows any byte written past the terminator or, with size 0, any byte written at
    // all.
    std::string buffer(16, '#');
    const DWORD length = GetPrivateProfileStringA("s", "k", "", buffer.data(), size, path.c_str());
    // Size 0 needs its own branch: size - 1 is unsigned and would wrap to a huge number, making
    // the expected count 6 instead of 0.
    const std::size_t copied = size == 0 ? 0 : std::min<std::size_t>(6, size - 1);
    std::string expected(16, '#');
    // Replaces the copied characters and one more for the NUL. With size 4, copied is 3, so the
    // buffer must be "abc", NUL and then twelve untouched '#'. The returned length, 3, does not
    // count the NUL.
    if (size > 0) expected.replace(0, copied + 1, std::string("abcdef").substr(0, copied) + '\0');
    EXPECT_EQ(length, copied);
    EXPECT_EQ(buffer, expected);
  }
}

TEST_F(ProfileTest, ReadOfAMissingOrUnusableFileGivesTheDefault) {
  // A state of the path that has no readable INI file in it, with the errno value that the read
  // must leave as the last error.
  struct Case {
    const char* name;
    std::function<void()> prepare;
    DWORD error;
  };
  // The FIFO case also guards against a hang: a plain blocking open for reading waits until some
  // process opens the other end for writing, and here none does.
  const Case cases[] = {
      {"missing file", [] {}, ENOENT},
      {"folder", [&] { mkdir(path.c_str(), 0755); }, EISDIR},
      {"FIFO without a writer", [&] { mkfifo(path.c_str(), 0644); }, EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the case before left, be it an empty folder or a FIFO. In the first case nothing
    // is there, which this call reports by returning false rather than by throwing.
    std::filesystem::remove(path);
    c.prepare();
    EXPECT_EQ(ReadValue(path, "frmMain", "AppWidth", "fallback"), "fallback");
    // Has to come before the next ReadValue, which is a profile call too and may set the error
    // anew.
    EXPECT_EQ(GetLastError(), c.error);
    // A null default counts as an empty one.
    EXPECT_EQ(ReadValue(path, "frmMain", "AppWidth", nullptr), "");
  }
}

// The file does hold the key, so the empty result comes from the null name and not from a failed
// lookup. The caller's default is not used either: ReadValue passes "<default>", yet "" comes
// back.
TEST_F(ProfileTest, ReadWithoutSectionOrKeyFailsEmpty) {
  WriteWholeFile(path, "[frmMain]\nAppWidth=1\n");
  EXPECT_EQ(ReadValue(path, nullptr, "AppWidth"), "");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(EINVAL));
  EXPECT_EQ(ReadValue(path, "frmMain", nullptr), "");
}

// One write of the value 400 and the exact bytes the file must have afterwards.
struct EditCase {
  const char* name;
  // Without a value the file does not exist before the write, which is a different case from an
  // empty file.
  std::optional<std::string> before;
  const char* section;
  const char* key;
  std::string after;
};

TEST_F(ProfileTest, WriteChangesOneValueAndKeepsEveryOtherByte) {
  using namespace std::string_literals;
  // Line ends are the subtle part. A new line ends as the first line of the file does, or with CR
  // LF if the file has no line break. One exception: where that end is a lone CR and an LF
  // follows, CR plus LF would read as one break and swallow the empty line, so the new line gets
  // CR LF and the old LF stays. A replaced value takes its quotes and trailing blanks with it,
  // while the spacing before it stays.
  const EditCase cases[] = {
      {"creates a missing file", std::nullopt, "frmMain", "AppWidth",
       "[frmMain]\r\nAppWidth=400\r\n"},
      {"fills an empty file", "", "frmMain", "AppWidth", "[frmMain]\r\nAppWidth=400\r\n"},
      {"trims the names it is given", std::nullopt, " frmMain ", "\tAppWidth ",
       "[frmMain]\r\nAppWidth=400\r\n"},
      {"replaces in place, keeping LF", "[frmMain]\nAppWidth=1\nAppHeight=2\n", "frmMain",
       "AppWidth", "[frmMain]\nAppWidth=400\nAppHeight=2\n"},
      {"keeps the key's spelling and spacing", "[FRMMAIN]\r\n  appwidth =  \"1\"  \r\n", "frmMain",
       "AppWidth", "[FRMMAIN]\r\n  appwidth =  400\r\n"},
      {"replaces an empty value", "[frmMain]\nAppWidth=\r\n", "frmMain", "AppWidth",
       "[frmMain]\nAppWidth=400\r\n"},
      {"replaces the key that a read finds", "[frmMain]\nAppWidth=1\nAppWidth=2\n", "frmMain",
       "AppWidth", "[frmMain]\nAppWidth=400\nAppWidth=2\n"},
      {"replaces in a later section of the same name", "[frmMain]\nA=1\n[frmMain]\nAppWidth=2\n",
       "frmMain", "AppWidth", "[frmMain]\nA=1\n[frmMain]\nAppWidth=400\n"},
      {"adds after the last key, before comments and blank lines",
       "[frmMain]\nA=1\n; Logging next\n\n[Logging]\nB=2\n", "frmMain", "AppWidth",
       "[frmMain]\nA=1\nAppWidth=400\n; Logging next\n\n[Logging]\nB=2\n"},
      {"adds after the header of a section without keys", "[frmMain]\r\n\r\n[Logging]\r\n",
       "frmMain", "AppWidth", "[frmMain]\r\nAppWidth=400\r\n\r\n[Logging]\r\n"},
      {"new lines end as the first line does", "[frmMain]\nA=1\r\nB=2\r\n", "frmMain", "AppWidth",
       "[frmMain]\nA=1\r\nB=2\r\nAppWidth=400\n"},
      {"ends a last key line that had no line break", "[frmMain]\nA=1", "frmMain", "AppWidth",
       "[frmMain]\nA=1\nAppWidth=400\n"},
      {"ends a header that had no line break", "[frmMain]", "frmMain", "AppWidth",
       "[frmMain]\r\nAppWidth=400\r\n"},
      {"a lone CR ends the last line", "[frmMain]\r", "frmMain", "AppWidth",
       "[frmMain]\rAppWidth=400\r"},
      {"a new CR does not join an LF that follows", "[A]\r[frmMain]\r\n\n", "frmMain", "AppWidth",
       "[A]\r[frmMain]\r\nAppWidth=400\r\n\n"},
      {"adds a missing section at the end", "; c\n[Logging]\nB=2\n", "frmMain", "AppWidth",
       "; c\n[Logging]\nB=2\n[frmMain]\nAppWidth=400\n"},
      {"adds a missing section after a last line without break", "[Logging]\r\nB=2", "frmMain",
       "AppWidth", "[Logging]\r\nB=2\r\n[frmMain]\r\nAppWidth=400\r\n"},
      {"leaves a commented-out key", "[frmMain]\n;AppWidth=1\n", "frmMain", "AppWidth",
       "[frmMain]\nAppWidth=400\n;AppWidth=1\n"},
      {"leaves the key of other sections and before any", "AppWidth=1\n[Logging]\nAppWidth=2\n",
       "frmMain", "AppWidth", "AppWidth=1\n[Logging]\nAppWidth=2\n[frmMain]\nAppWidth=400\n"},
      {"keeps a byte-order mark", "\xEF\xBB\xBF[frmMain]\r\nAppWidth=1\r\n", "frmMain", "AppWidth",
       "\xEF\xBB\xBF[frmMain]\r\nAppWidth=400\r\n"},
      {"writes after a lone byte-order mark", "\xEF\xBB\xBF", "frmMain", "AppWidth",
       "\xEF\xBB\xBF[frmMain]\r\nAppWidth=400\r\n"},
      {"gives a key named alone its value, under a broken header", "[frmMain\n  AppWidth \t\n",
       "frmMain", "AppWidth", "[frmMain\n  AppWidth=400\n"},
      {"sets the key line rather than a key named alone", "[frmMain]\nAppWidth\nAppWidth=1\n",
       "frmMain", "AppWidth", "[frmMain]\nAppWidth\nAppWidth=400\n"},
      {"keeps binary bytes", "\x01\xff\n[frmMain]\nAppWidth=1\n", "frmMain", "AppWidth",
       "\x01\xff\n[frmMain]\nAppWidth=400\n"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed for the cases without a file before the write; otherwise they would start from the
    // result of the previous case.
    std::remove(path.c_str());
    if (c.before) WriteWholeFile(path, *c.before);
    ASSERT_TRUE(WritePrivateProfileStringA(c.section, c.key, "400", path.c_str()));
    // Compares raw bytes, so a changed line end, a lost byte-order mark or a touched comment fails
    // even though the value would still read right.
    EXPECT_EQ(ReadWholeFile(path), c.after);
    // Reads back with the same untrimmed names as the write was given, so both sides must
    // normalize names alike.
    EXPECT_EQ(ReadValue(path, c.section, c.key), "400");
  }
}

// No file is ever written in this test, so each read falls back to its default. Only the end is
// trimmed: "  a b" keeps its leading blanks, and a default made of blanks alone becomes empty.
TEST_F(ProfileTest, DefaultLosesItsTrailingBlanks) {
  const std::pair<const char*, const char*> cases[] = {
      {"abc \t ", "abc"}, {"  a b", "  a b"}, {" \t", ""}};
  for (const auto& [fallback, expected] : cases) {
    SCOPED_TRACE(fallback);
    EXPECT_EQ(ReadValue(path, "frmMain", "AppWidth", fallback), expected);
  }
}

// Used both for a value that must be found and for a value to write.
struct KeyValue {
  const char* section;
  const char* key;
  const char* value;
};

// Files as other editors and Windows itself leave them.
struct ForeignFileCase {
  const char* name;
  std::string before;
  std::vector<KeyValue> others;  // keys the write must leave as they read
  KeyValue write;                // what the key reads before, then the value written
  // "<default>" here marks the cases in which the write has to add the key or give one to a key
  // named alone.
  const char* valueBefore;
  std::string after;
};

TEST_F(ProfileTest, FilesFromOtherEditorsReadRightAndKeepTheirOtherKeys) {
  using namespace std::string_literals;
  // A CR ends a line even in a file that otherwise uses LF, so z reads "3" and q is a key of its
  // own. Utf16Le puts the two-byte mark in front, and substr(2) drops it where a second piece is
  // appended in mid-file. Lone surrogates have no valid UTF-8 form, yet a write to another key
  // must bring them back unchanged.
  const ForeignFileCase cases[] = {
      {"CR only", "[A]\rx=1\ry=2\r", {{"A", "y", "2"}}, {"A", "x", "5"}, "1", "[A]\rx=5\ry=2\r"},
      {"CR only, key added",
       "[A]\rx=1\r\r[B]\r",
       {{"A", "x", "1"}},
       {"A", "w", "9"},
       "<default>",
       "[A]\rx=1\rw=9\r\r[B]\r"},
      {"LF with a CR inside",
       "[B]\nz=3\rq=4\n",
       {{"B", "q", "4"}},
       {"B", "z", "7"},
       "3",
       "[B]\nz=7\rq=4\n"},
      {"LF, section added",
       "[A]\nx=1\n",
       {{"A", "x", "1"}},
       {"C", "k", "v"},
       "<default>",
       "[A]\nx=1\n[C]\nk=v\n"},
      {"key named alone",
       "[frmMain]\r\nfoo\r\nbar=1\r\n",
       {{"frmMain", "bar", "1"}},
       {"frmMain", "foo", "2"},
       "<default>",
       "[frmMain]\r\nfoo=2\r\nbar=1\r\n"},
      {"UTF-16LE from Notepad",
       Utf16Le("[frmMain]\r\nAppWidth=400\r\nTitle=Größe €\r\n"),
       {{"frmMain", "Title", "Größe €"}},
       {"frmMain", "AppWidth", "500"},
       "400",
       Utf16Le("[frmMain]\r\nAppWidth=500\r\nTitle=Größe €\r\n")},
      {"UTF-16LE, section added",
       Utf16Le("[A]\r\nx=1\r\n"),
       {{"A", "x", "1"}},
       {"Größe", "k", "€"},
       "<default>",
       Utf16Le("[A]\r\nx=1\r\n[Größe]\r\nk=€\r\n")},
      {"UTF-16LE with a pair and lone surrogates",
       Utf16Le("[A]\r\nx=1\r\n;") + "\x3D\xD8\x00\xDE\x00\xDC\x3D\xD8"s +
           Utf16Le("\r\ny=2\r\n").substr(2),
       {{"A", "y", "2"}},
       {"A", "x", "3"},
       "1",
       Utf16Le("[A]\r\nx=3\r\n;") + "\x3D\xD8\x00\xDE\x00\xDC\x3D\xD8"s +
           Utf16Le("\r\ny=2\r\n").substr(2)},
  };
  for (const ForeignFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWholeFile(path, c.before);
    // Checked before the write, so that a file misread from the start is not mistaken for damage
    // done by the write.
    EXPECT_EQ(ReadValue(path, c.write.section, c.write.key), c.valueBefore);
    for (const KeyValue& other : c.others)
      EXPECT_EQ(ReadValue(path, other.section, other.key), other.value);

    ASSERT_TRUE(
        WritePrivateProfileStringA(c.write.section, c.write.key, c.write.value, path.c_str()));
    EXPECT_EQ(ReadWholeFile(path), c.after);
    EXPECT_EQ(ReadValue(path, c.write.section, c.write.key), c.write.value);
    // The same keys as before the write: an edit that shifted or re-encoded neighbouring lines
    // would show here as well as in the byte comparison.
    for (const KeyValue& other : c.others)
      EXPECT_EQ(ReadValue(path, other.section, other.key), other.value);
  }
}

TEST_F(ProfileTest, WriteRefusesWhatAUtf16FileCannotHold) {
  // The first two values are not valid UTF-8, so they cannot be converted to the encoding of the
  // file. In the third case the value is fine but the file itself is not: its length is odd, and
  // half a unit would be left over.
  const std::pair<std::string, const char*> cases[] = {
      {Utf16Le("[A]\r\nx=1\r\n"), "caf\xE9"},                   // Latin-1, no UTF-8
      {Utf16Le("[A]\r\nx=1\r\n"), "\xED\xA0\xBD\xED\xB8\x80"},  // a pair split in two
      {Utf16Le("[A]\r\nx=1\r\n") + "\n", "2"},                  // a last odd byte
  };
  for (const auto& [content, value] : cases) {
    SCOPED_TRACE(value);
    WriteWholeFile(path, content);
    // Clears the error first, so that the check below cannot pass on one left by the previous
    // case.
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringA("A", "x", value, path.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EILSEQ));
    EXPECT_EQ(ReadWholeFile(path), content);
    // The refusal concerns writing only. Reads still work, even in the file with the odd last
    // byte.
    EXPECT_EQ(ReadValue(path, "A", "x"), "1");
  }
}

TEST_F(ProfileTest, Utf16FilesComeBackByteForByte) {
  // Both byte orders run the same steps; only the encoding of the starting and the expected bytes
  // differs.
  for (const bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "UTF-16BE" : "UTF-16LE");
    const char* const text = "; Größe €\r\n[frmMain]\r\nAppWidth=400\r\n";
    const std::string original = Utf16(text, bigEndian);
    WriteWholeFile(path, original);
    ASSERT_TRUE(WritePrivateProfileStringA("frmMain", "AppWidth", "500", path.c_str()));
    EXPECT_EQ(ReadValue(path, "frmMain", "AppWidth"), "500");
    // Writing the old value again must restore the original exactly, mark and comment line
    // included. Any loss in decoding and encoding would remain visible after this second write.
    ASSERT_TRUE(WritePrivateProfileStringA("frmMain", "AppWidth", "400", path.c_str()));
    EXPECT_EQ(ReadWholeFile(path), original);
    // Section name and value are passed as UTF-8 and must land in the file in its own encoding and
    // byte order.
    ASSERT_TRUE(WritePrivateProfileStringA("Größe", "k", "€", path.c_str()));
    EXPECT_EQ(ReadWholeFile(path),
              Utf16((std::string(text) + "[Größe]\r\nk=€\r\n").c_str(), bigEndian));
  }
}

// A save would glue 8-bit lines to such a file, which no editor then reads right.
TEST_F(ProfileTest, FileThatIsNotTextInItsEncodingIsNeverWritten) {
  using namespace std::string_literals;
  // Without a mark the text counts as 8-bit, and the zero half of each ASCII character then shows
  // up as a NUL byte. A NUL is what bars the write, not odd bytes as such: the edit cases above
  // keep \x01 and \xff. Reads are more lenient and merely end a value at a NUL.
  const std::pair<const char*, std::string> cases[] = {
      {"UTF-16LE without its mark", Utf16Le("[frmMain]\r\nAppWidth=1\r\n").substr(2)},
      {"UTF-16BE without its mark", Utf16Be("[frmMain]\r\nAppWidth=1\r\n").substr(2)},
      {"a NUL byte in 8-bit text", "[frmMain]\r\nAppWidth=1\r\n; a\0b\r\n"s},
      {"a NUL unit in UTF-16LE", Utf16Le("[frmMain]\r\n;") + "\0\0"s},
      {"a NUL unit in UTF-16BE", Utf16Be("[frmMain]\r\n;") + "\0\0"s},
      {"a last odd byte in UTF-16BE", Utf16Be("[frmMain]\r\nAppWidth=1\r\n") + "\n"},
  };
  for (const auto& [name, content] : cases) {
    SCOPED_TRACE(name);
    WriteWholeFile(path, content);
    // Resets the error, since every case expects the same code and an old one would hide a missing
    // report.
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringA("frmMain", "AppWidth", "2", path.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EILSEQ));
    EXPECT_EQ(ReadWholeFile(path), content);
  }
}

TEST_F(ProfileTest, FileOverTheSizeLimitReadsAsDefaultsAndNoWriteMakesOne) {
  // The eight bytes of text come on top of 1024 * 1024 line breaks, so the file is eight bytes
  // over the limit.
  const std::string content = "[A]\nx=1\n" + std::string(1024 * 1024, '\n');
  WriteWholeFile(path, content);
  EXPECT_EQ(ReadValue(path, "A", "x"), "<default>");
  // The read reports the reason although it returns the default, so a caller can tell an oversized
  // file from a missing key.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(EFBIG));
  EXPECT_FALSE(WritePrivateProfileStringA("A", "x", "2", path.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(EFBIG));
  EXPECT_EQ(ReadWholeFile(path), content);

  // At the limit a write that would grow the file is refused, and it still reads.
  const std::string atLimit = content.substr(0, 1024 * 1024);
  WriteWholeFile(path, atLimit);
  // "22" is one byte longer than "1" and would take the file to 1048577 bytes.
  EXPECT_FALSE(WritePrivateProfileStringA("A", "x", "22", path.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(EFBIG));
  EXPECT_EQ(ReadWholeFile(path), atLimit);
  EXPECT_EQ(ReadValue(path, "A", "x"), "1");
  // A value of the same length leaves the file exactly at the limit, which is still allowed: the
  // bound is inclusive for reads and writes.
  EXPECT_TRUE(WritePrivateProfileStringA("A", "x", "2", path.c_str()));
  EXPECT_EQ(ReadValue(path, "A", "x"), "2");
}

TEST_F(ProfileTest, WriteRefusesWhatWouldNotReadBack) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  // Apart from the nulls, each entry would be parsed as something else once written. A "]" ends
  // the section name early, "=" ends the key, a leading "[" or ";" turns the key line into a
  // header or a comment, and a line break starts a new line. " ;AppWidth" shows that the test for
  // a leading ";" has to look past blanks, which are trimmed from names.
  const Case cases[] = {
      {nullptr, "AppWidth", "1"},       {"frmMain", nullptr, "1"},
      {"frmMain", "AppWidth", nullptr}, {"frm\nMain", "AppWidth", "1"},
      {"frm]Main", "AppWidth", "1"},    {"frmMain", "App=Width", "1"},
      {"frmMain", "App\rWidth", "1"},   {"frmMain", "[AppWidth", "1"},
      {"frmMain", " ;AppWidth", "1"},   {"frmMain", "AppWidth", "4\r\n[Logging]"},
  };
  const std::string content = "[frmMain]\nAppWidth=1\n";
  WriteWholeFile(path, content);
  for (const Case& c : cases) {
    // Null names are spelled out, because building a std::string from a null pointer is undefined.
    SCOPED_TRACE(std::string(c.section ? c.section : "null") + "/" + (c.key ? c.key : "null") +
                 "/" + (c.value ? c.value : "null"));
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringA(c.section, c.key, c.value, path.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EINVAL));
    EXPECT_EQ(ReadWholeFile(path), content);
  }
  // For a null path only the failure itself is pinned down, not the error code.
  EXPECT_FALSE(WritePrivateProfileStringA("frmMain", "AppWidth", "1", nullptr));
}

// A situation in which the write must fail, with the errno value it must report.
struct FailureCase {
  const char* name;
  // Runs in a folder made for this case alone, so it may change modes and create links freely.
  std::function<std::string(const TempFolder&)> prepare;  // gives the path to write
  int error;
  bool needsUnprivileged = false;  // root may write anyway
};

TEST_F(ProfileTest, FailedWriteLeavesEverythingAsItWas) {
  // Makes a valid INI file and returns its path. The mode is set after the content is written,
  // because with 0444 or 0 an ordinary user could no longer open the file for writing.
  const auto existing = [](const TempFolder& f, const std::string& name, mode_t mode) {
    WriteWholeFile(f / name, "[frmMain]\r\nAppWidth=1\r\n");
    chmod((f / name).c_str(), mode);
    return f / name;
  };
  // The first two cases run for root as well, although root's access ignores permission bits. The
  // write must therefore refuse on the file's own bits and cannot leave it to a failing open.
  const FailureCase cases[] = {
      {"read-only file", [&](const TempFolder& f) { return existing(f, "a.ini", 0444); }, EACCES,
       false},
      {"file without any write bits", [&](const TempFolder& f) { return existing(f, "a.ini", 0); },
       EACCES, false},
      {"read-only folder",
       [&](const TempFolder& f) {
         // The folder starts writable so that the file can be created in it, and loses its write
         // bits only afterwards.
         mkdir((f / "ro").c_str(), 0755);
         const std::string file = existing(f, "ro/a.ini", 0644);
         chmod((f / "ro").c_str(), 0555);
         return file;
       },
       EACCES, true},
      {"missing folder", [](const TempFolder& f) { return f / "missing/a.ini"; }, ENOENT, false},
      {"folder in place of the file",
       [](const TempFolder& f) {
         mkdir((f / "a.ini").c_str(), 0755);
         return f / "a.ini";
       },
       EISDIR, false},
      {"FIFO in place of the file",
       [](const TempFolder& f) {
         mkfifo((f / "a.ini").c_str(), 0644);
         return f / "a.ini";
       },
       EINVAL, false},
      {"plain file in place of the folder",
       [](const TempFolder& f) {
         WriteWholeFile(f / "a", "x");
         return f / "a/a.ini";
       },
       ENOTDIR, false},
      {"symbolic link loop",
       [](const TempFolder& f) {
         // Two links that point at each other, so following them never reaches a file.
         symlink("b.ini", (f / "a.ini").c_str());
         symlink("a.ini", (f / "b.ini").c_str());
         return f / "a.ini";
       },
       ELOOP, false},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsUnprivileged && geteuid() == 0) continue;  // covered by running as another user
    const TempFolder caseFolder;
    const std::string target = c.prepare(caseFolder);
    // Taken after prepare and before the write, so the comparison covers only what the write did.
    // It spans the whole folder and thus also catches temporary files left behind.
    const auto before = Snapshot(caseFolder.Path());
    EXPECT_FALSE(WritePrivateProfileStringA("frmMain", "AppWidth", "2", target.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error));
    EXPECT_EQ(Snapshot(caseFolder.Path()), before);
  }
}

TEST_F(ProfileTest, WriteKeepsOwnerAndPermissionBits) {
  WriteWholeFile(path, "[frmMain]\nAppWidth=1\n");
  // Under the common umask 022 a newly created file asked for with 0662 would end up as 0640, so
  // these bits survive only if the write restores them explicitly.
  chmod(path.c_str(), 0662);  // bits that the umask would take away from a new file
  // Giving a file to another user takes root, so the owner part is checked only then.
  const bool privileged = geteuid() == 0;
  if (privileged) {
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  }
  ASSERT_TRUE(WritePrivateProfileStringA("frmMain", "AppWidth", "2", path.c_str()));
  EXPECT_EQ(ModeOf(path), 0662u);
  if (privileged) {
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_gid, 65534u);
  }

  const std::string created = folder / "new.ini";
  // The umask belongs to the whole process. It is put back before the ASSERT below, since a
  // failing ASSERT leaves the function and later tests would otherwise run with 027.
  const mode_t oldMask = umask(027);
  const BOOL written = WritePrivateProfileStringA("frmMain", "AppWidth", "2", created.c_str());
  umask(oldMask);
  ASSERT_TRUE(written);
  // A new file asks for 0666, and umask 027 takes away group write and all access for others,
  // leaving 0640.
  EXPECT_EQ(ModeOf(created), 0640u);
}

// Runs a shell command; its exit status, with what it printed in output.
int RunCommand(const std::string& command, std::string& output) {
  output.clear();
  // popen captures standard output only. The redirection adds the error text, which the callers
  // show when a command fails.
  std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  // pclose returns the wait status and not the bare exit code: exit code 1 comes back as 256.
  // Callers should only compare it with 0.
  return pclose(pipe);
}

// On failure the error text comes back in angle brackets, so a failed comparison prints the
// reason. Attribute values carry no terminating NUL, hence the string is built from the returned
// size. A value over 256 bytes gives an error as well.
std::string AttributeOf(const std::string& path, const char* name) {
  char value[256];
  const ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? std::string("<") + std::strerror(errno) + ">" : std::string(value, size);
}

TEST_F(ProfileTest, WriteKeepsAclsAndExtendedAttributes) {
  WriteWholeFile(path, "[frmMain]\nAppWidth=1\n");
  std::string acl;
  // Doubles as a probe: if the tool is missing or the file system has no ACLs, the test is skipped
  // with the output as the reason.
  if (RunCommand("setfacl -m u:65534:r,g:65534:rw '" + path + "'", acl) != 0)
    GTEST_SKIP() << "no ACLs here: " << acl;
  ASSERT_EQ(setxattr(path.c_str(), "user.pinlatch", "mine", 4, 0), 0) << std::strerror(errno);
  // Numeric ids make the text independent of the user names on the machine.
  ASSERT_EQ(RunCommand("getfacl --numeric --omit-header '" + path + "'", acl), 0) << acl;
  // Makes sure that the entry really took effect; otherwise two listings without it would compare
  // equal and prove nothing.
  ASSERT_NE(acl.find("user:65534:r--"), std::string::npos) << acl;

  ASSERT_TRUE(WritePrivateProfileStringA("frmMain", "AppWidth", "2", path.c_str()));
  EXPECT_EQ(ReadValue(path, "frmMain", "AppWidth"), "2");
  std::string aclAfter;
  ASSERT_EQ(RunCommand("getfacl --numeric --omit-header '" + path + "'", aclAfter), 0);
  // Putting a new file in the place of the old one would lose both the ACL and the attribute
  // unless the write carries them over.
  EXPECT_EQ(aclAfter, acl);
  EXPECT_EQ(AttributeOf(path, "user.pinlatch"), "mine");
}

// Only the names from a snapshot, for tests in which file contents are meant to change but no file
// may appear or vanish. Names in subfolders are relative, such as "sub/real.ini".
std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& [name, description] : Snapshot(folder)) names.insert(name);
  return names;
}

struct LinkCase {
  const char* name;
  // The write goes through the first link in the list. A relative target is resolved from the
  // folder that holds the link, so "../real.ini" in sub leads to the top folder.
  std::vector<std::pair<std::string, std::string>> links;  // link name, its target text
  std::string target;                                      // the file the links lead to
  bool targetExists;
};

TEST_F(ProfileTest, WriteGoesThroughSymbolicLinksAndKeepsThem) {
  const LinkCase cases[] = {
      {"relative link into a folder", {{"settings.ini", "sub/real.ini"}}, "sub/real.ini", true},
      {"link upwards from a folder", {{"sub/settings.ini", "../real.ini"}}, "real.ini", true},
      {"chain of links",
       {{"settings.ini", "b.ini"}, {"b.ini", "sub/real.ini"}},
       "sub/real.ini",
       true},
      {"link to a file not yet there", {{"settings.ini", "sub/new.ini"}}, "sub/new.ini", false},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFolder caseFolder;
    mkdir((caseFolder / "sub").c_str(), 0755);
    if (c.targetExists) WriteWholeFile(caseFolder / c.target, "; mine\n[frmMain]\nAppWidth=1\n");
    for (const auto& [link, linkTarget] : c.links)
      ASSERT_EQ(symlink(linkTarget.c_str(), (caseFolder / link).c_str()), 0);
    // Taken before the write and extended by the target, so the target is the one name that may be
    // new. Where it already exists, the insert changes nothing. A temporary file left beside the
    // link or beside the target would make the sets differ.
    std::set<std::string> expectedNames = NamesIn(caseFolder.Path());
    expectedNames.insert(c.target);

    const std::string linkPath = caseFolder / c.links.front().first;
    ASSERT_TRUE(WritePrivateProfileStringA("frmMain", "AppWidth", "2", linkPath.c_str()));

    for (const auto& [link, linkTarget] : c.links) {
      // A write that renamed its new file over the link itself would leave a regular file here.
      ASSERT_TRUE(std::filesystem::is_symlink(caseFolder / link)) << link;
      EXPECT_EQ(std::filesystem::read_symlink(caseFolder / link), linkTarget);
    }
    // The existing file keeps its LF line ends and its comment, while a file created through a
    // dangling link gets CR LF like any other new one.
    EXPECT_EQ(ReadWholeFile(caseFolder / c.target),
              c.targetExists ? "; mine\n[frmMain]\nAppWidth=2\n" : "[frmMain]\r\nAppWidth=2\r\n");
    EXPECT_EQ(NamesIn(caseFolder.Path()), expectedNames);
  }
}

// Holds the file size limit low, so that writing a bigger file fails midway.
class FileSizeLimit {
 public:
  // By default SIGXFSZ ends the process. Once it is ignored, a write past the limit fails with
  // EFBIG instead, which is the failure the test needs.
  explicit FileSizeLimit(rlim_t bytes) : oldHandler(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit lowered = old;
    // Lowers the soft limit only. An unprivileged process may raise that again up to the hard
    // limit, but could not raise a lowered hard limit.
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  // Limit and signal handler apply to the whole process, so both must be restored before other
  // code writes files. The limit goes first, while the signal is still ignored.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
  }

 private:
  rlimit old{};
  void (*oldHandler)(int);
};

TEST_F(ProfileTest, WriteThatFailsMidwayRemovesItsTemporaryFile) {
  const std::string content = "[frmMain]\nAppWidth=1\n; " + std::string(64 * 1024, 'x') + "\n";
  WriteWholeFile(path, content);
  BOOL written;
  {
    // The block keeps the limit to this one write. The content is about 64 KiB, so the first 4096
    // bytes fit and the rest fails. It is also far below the 1 MiB bound on INI files, so EFBIG
    // here comes from the system's limit.
    const FileSizeLimit limit(4096);
    written = WritePrivateProfileStringA("frmMain", "AppWidth", "2", path.c_str());
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(EFBIG));
  EXPECT_EQ(ReadWholeFile(path), content);
  EXPECT_EQ(NamesIn(folder.Path()), std::set<std::string>{"settings.ini"});
}

TEST_F(ProfileTest, WriteRemovesOnlyTemporaryFilesThatNoWriterHolds) {
  WriteWholeFile(path, "[frmMain]\nAppWidth=1\n");
  // A removable name is a dot, the name of the INI file, a dot, eight characters and ".tmp". The
  // near misses each break one part: another file name, no middle part, seven characters, extra
  // text at the end, no leading dot.
  const std::set<std::string> kept = {
      "settings.ini",
      ".settings.ini.Live0001.tmp",  // a writer is still at work on it
      ".other.ini.Dead0001.tmp",     // another file's
      ".settings.ini.tmp",           // not a name this writer gives
      ".settings.ini.Dead001.tmp",   // nor this
      ".settings.ini.Dead0001.tmp.keep",
      "settings.ini.Dead0001.tmp",
  };
  for (const std::string& name : kept) WriteWholeFile(folder / name, "x");
  // Two abandoned files, so a cleanup that stopped after the first would be noticed.
  WriteWholeFile(folder / ".settings.ini.Dead0001.tmp", "abandoned");
  WriteWholeFile(folder / ".settings.ini.Dead0002.tmp", "abandoned");
  const int live = open((folder / ".settings.ini.Live0001.tmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(live, 0);
  // The lock is what marks a writer as alive. flock locks belong to the open file description, so
  // this one also blocks a separate open made by the same process, and the test needs no second
  // process.
  ASSERT_EQ(flock(live, LOCK_EX), 0);

  EXPECT_TRUE(WritePrivateProfileStringA("frmMain", "AppWidth", "2", path.c_str()));
  // Closing releases the lock, so it has to wait until the write has done its cleanup.
  close(live);
  EXPECT_EQ(NamesIn(folder.Path()), kept);
  EXPECT_EQ(ReadValue(path, "frmMain", "AppWidth"), "2");
}

}  // namespace
