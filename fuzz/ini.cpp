// Fuzzes the INI file code with arbitrary file contents. A first byte 'r' turns
// every line end of the rest into CR, 'm' mixes CR, LF and CR LF, 'u' makes
// the rest UTF-16LE text (one unit per byte), 'w' takes the rest as the
// UTF-16LE units themselves; any other input is the file as it stands.
// Reads never overrun and always obey the clamps; a write succeeds (on a
// UTF-16LE file unless a last odd byte leaves it alone), reads back as
// written, keeps its encoding, every line that is not one of its keys and
// the value of every other key, and a second identical write changes nothing.
#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qt/Screen.h"
#include "platform/vcl/IniFiles.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32.h"
#include "settings/Settings.h"
#include "tests/support/SettingsRecords.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
const char* const kKeys[] = {"AppWidth",  "AppHeight",   "AppPositionX", "AppPositionY",
                             "Maximized", "AlwaysOnTop", "LogToFile",    "MaxUiLogLines"};
const char* const kSections[] = {"frmMain", "Logging", "Other", ""};
constexpr std::size_t kMainKeys = 6;  // the first six keys are in frmMain, the rest in Logging
constexpr std::size_t kMaxSectionNames = 6;
constexpr std::size_t kMaxKeyNames = 12;
constexpr std::string_view kUtf16ByteOrderMark = "\xFF\xFE";

std::string folder;
std::string path;

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

void RemoveFolder() { std::filesystem::remove_all(folder); }

// The text with each line end replaced by the next of lineEnds in turn.
std::string WithLineEnds(std::string_view text, const std::vector<std::string_view>& lineEnds) {
  std::string result;
  std::size_t turn = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') {
      result += text[i];
      continue;
    }
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    result += lineEnds[turn++ % lineEnds.size()];
  }
  return result;
}

std::string Widened(std::string_view text) {
  std::string result(kUtf16ByteOrderMark);
  for (const char c : text) {
    result += c;
    result += '\0';
  }
  return result;
}

// The file that the input stands for.
std::string FileFrom(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view rest = input.substr(std::min<std::size_t>(1, size));
  switch (size > 0 ? input.front() : 0) {
    case 'r':
      return WithLineEnds(rest, {"\r"});
    case 'm':
      return WithLineEnds(rest, {"\r", "\n", "\r\n"});
    case 'u':
      return Widened(rest);
    case 'w':
      return std::string(kUtf16ByteOrderMark) + std::string(rest);
    default:
      return std::string(input);
  }
}

bool IsUtf16(std::string_view file) {
  return file.substr(0, kUtf16ByteOrderMark.size()) == kUtf16ByteOrderMark;
}

// The file as UTF-8 text, by Qt's own conversion.
std::string TextOf(std::string_view file) {
  if (!IsUtf16(file)) return std::string(file);
  file.remove_prefix(kUtf16ByteOrderMark.size());
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(file.data()),
                            static_cast<qsizetype>(file.size() / 2))
      .toStdString();
}

std::string ProfileValue(const char* section, const char* key, DWORD size) {
  std::vector<char> buffer(size, '#');
  const DWORD length =
      GetPrivateProfileStringA(section, key, "<none>", buffer.data(), size, path.c_str());
  Require(length < size && buffer[length] == '\0' && std::strlen(buffer.data()) == length,
          "profile read result");
  return std::string(buffer.data(), length);
}

void CheckProfileReads() {
  DWORD shortSize = 1;
  for (const char* section : kSections) {
    for (const char* key : kKeys) {
      const std::string whole = ProfileValue(section, key, 4096);
      Require(whole.compare(0, shortSize - 1, ProfileValue(section, key, shortSize)) == 0,
              "a short read is the start of the whole value");
      shortSize = shortSize % 5 + 1;
    }
  }
}

void CheckClamped(const SettingsRecord& r) {
  const std::int64_t x = r.AppPositionX, y = r.AppPositionY, w = r.AppWidth, h = r.AppHeight;
  Require(w >= 250 && w <= kScreenWidth + 20, "width clamp");
  Require(h >= 200 && h <= kScreenHeight + 20, "height clamp");
  Require(x >= -20 && x + w <= kScreenWidth, "horizontal position clamp");
  Require(y >= -20 && y + h <= kScreenHeight, "vertical position clamp");
}

// A record that passes the clamps of Read, taken from the input's hash.
SettingsRecord RecordFrom(const std::uint8_t* data, std::size_t size) {
  std::uint64_t hash = 1469598103934665603u;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211u;
  const auto take = [&hash](std::uint64_t range) {
    const std::uint64_t value = hash % range;
    hash = hash / range + hash * 2654435761u;
    return static_cast<std::int32_t>(value);
  };
  SettingsRecord r;
  r.AppWidth = 250 + take(kScreenWidth - 250 + 1);
  r.AppHeight = 200 + take(kScreenHeight - 200 + 1);
  r.AppPositionX = take(kScreenWidth - r.AppWidth + 1);
  r.AppPositionY = take(kScreenHeight - r.AppHeight + 1);
  r.Maximized = take(2);
  r.AlwaysOnTop = take(2);
  r.LogToFile = take(2);
  r.MaxUiLogLines = static_cast<std::uint32_t>(hash >> 7);
  return r;
}

// The lines of text, each ended by CR, LF or CR LF.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
    lines.push_back(text.substr(0, end));
    const bool crLf = text.compare(end, 2, "\r\n") == 0;
    text.remove_prefix(std::min(end + (crLf ? 2 : 1), text.size()));
  }
  return lines;
}

bool SameName(std::string_view a, const char* b) {
  a = initext::TrimBlanks(a);
  return a.size() == std::strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

// Whether Write sets the key in the section.
bool IsWritten(const std::string& section, const std::string& key) {
  for (std::size_t i = 0; i < std::size(kKeys); ++i)
    if (SameName(section, i < kMainKeys ? "frmMain" : "Logging") && SameName(key, kKeys[i]))
      return true;
  return false;
}

// A name as a C string passes it: up to its first NUL.
std::string CName(std::string_view name) { return std::string(name.substr(0, name.find('\0'))); }

// Section and key names that the text's lines hold, and a few more.
void NamesIn(std::string_view text, std::vector<std::string>& sections,
             std::vector<std::string>& keys) {
  sections = {"Other", "frmMain"};
  keys = {"AppWidth", "Extra"};
  for (std::string_view line : Lines(text)) {
    line = initext::TrimBlanks(line);
    const std::size_t equals = line.find('=');
    if (!line.empty() && line.front() == '[' && sections.size() < kMaxSectionNames)
      sections.push_back(CName(line.substr(1, line.find(']') - 1)));
    else if (equals != std::string_view::npos && keys.size() < kMaxKeyNames)
      keys.push_back(CName(line.substr(0, equals)));
  }
}

// The INI file object, which looks the values up in lines it found once,
// finds what the profile call finds in the whole text.
void CheckIniFileReads(const std::vector<std::string>& sections,
                       const std::vector<std::string>& keys, DWORD wholeValueSize) {
  const TIniFile ini(path);
  for (const std::string& section : sections)
    for (const std::string& key : keys)
      Require(ini.ReadString(section, key, "<none>") ==
                  ProfileValue(section.c_str(), key.c_str(), wholeValueSize),
              "the INI file object reads as the profile call");
}

// The value of every named key that Write does not set.
std::vector<std::string> OtherValues(const std::vector<std::string>& sections,
                                     const std::vector<std::string>& keys) {
  std::vector<std::string> values;
  for (const std::string& section : sections)
    for (const std::string& key : keys)
      if (!IsWritten(section, key))
        values.push_back(ProfileValue(section.c_str(), key.c_str(), 4096));
  return values;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool DropByteOrderMark(std::string_view& text) {
  if (text.substr(0, kByteOrderMark.size()) != kByteOrderMark) return false;
  text.remove_prefix(kByteOrderMark.size());
  return true;
}

// Whether the line could be the line of one of the record's keys, with its
// value or naming the key alone.
bool NamesARecordKey(std::string_view line) {
  const std::string_view name = line.substr(0, line.find('='));
  return std::any_of(std::begin(kKeys), std::end(kKeys),
                     [&](const char* key) { return SameName(name, key); });
}

// Every line of before that is not a record key's line is still there, in
// order, and so is a byte-order mark.
bool KeepsOtherLines(std::string_view before, std::string_view after) {
  if (DropByteOrderMark(before) && !DropByteOrderMark(after)) return false;
  const std::vector<std::string_view> afterLines = Lines(after);
  std::size_t next = 0;
  for (std::string_view line : Lines(before)) {
    if (NamesARecordKey(line)) continue;
    while (next < afterLines.size() && afterLines[next] != line) ++next;
    if (next == afterLines.size()) return false;
    ++next;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetScreenSizeForTests(kScreenWidth, kScreenHeight);
  // A memory file system keeps the flushes of each write cheap.
  std::string pattern =
      std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/pinlatch-fuzz-XXXXXX";
  Require(mkdtemp(pattern.data()) != nullptr, "temporary folder");
  folder = pattern;
  path = folder + "/fuzz.ini";
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string before = FileFrom(data, size);
  WriteWholeFile(path, before);
  CheckProfileReads();

  SettingsRecord read;
  Require(read.Read(path), "Read");
  CheckClamped(read);

  std::vector<std::string> sections, keys;
  NamesIn(TextOf(before), sections, keys);
  // Room for the default and for any value: narrow text is at most 3 bytes
  // for each 2 of UTF-16LE.
  CheckIniFileReads(sections, keys, static_cast<DWORD>(2 * before.size() + sizeof "<none>"));
  const std::vector<std::string> othersBefore = OtherValues(sections, keys);
  const SettingsRecord written = RecordFrom(data, size);
  // A last odd byte of a UTF-16LE file is no unit: no write could keep it.
  const bool keepsUnits = !IsUtf16(before) || before.size() % 2 == 0;
  Require(written.Write(path) == keepsUnits, "Write fails only where it cannot keep the file");
  const std::string after = ReadWholeFile(path);
  if (!keepsUnits) {
    Require(after == before, "a refused Write leaves the file alone");
    return 0;
  }
  Require(read.Read(path) && read == written, "Read after Write gives the record back");
  Require(IsUtf16(after) == IsUtf16(before), "Write keeps the encoding");
  Require(KeepsOtherLines(TextOf(before), TextOf(after)),
          "Write keeps the lines that are not its keys");
  Require(OtherValues(sections, keys) == othersBefore, "Write keeps the value of every other key");
  Require(written.Write(path) && ReadWholeFile(path) == after,
          "a second identical Write changes nothing");
  return 0;
}
