// Fuzzes the INI file code with arbitrary file contents. Reads never overrun
// and always obey the clamps; a write succeeds, reads back as written, keeps
// every line that is not one of its keys, and a second identical write
// changes nothing.
#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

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

std::string folder;
std::string path;

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

void RemoveFolder() { std::filesystem::remove_all(folder); }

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

// Whether the line could be a value line of one of the record's keys.
bool NamesARecordKey(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  const std::string_view name = TrimBlanks(line.substr(0, equals));
  for (const char* key : kKeys)
    if (name.size() == std::strlen(key) && strncasecmp(name.data(), key, name.size()) == 0)
      return true;
  return false;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool DropByteOrderMark(std::string_view& text) {
  if (text.substr(0, kByteOrderMark.size()) != kByteOrderMark) return false;
  text.remove_prefix(kByteOrderMark.size());
  return true;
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
  WriteWholeFile(path, std::string(reinterpret_cast<const char*>(data), size));
  const std::string before = ReadWholeFile(path);
  CheckProfileReads();

  SettingsRecord read;
  Require(read.Read(path), "Read");
  CheckClamped(read);

  const std::string foreignBefore =
      ProfileValue("Other", "AppWidth", 4096) + ProfileValue("frmMain", "Extra", 4096);
  const SettingsRecord written = RecordFrom(data, size);
  Require(written.Write(path), "Write");
  const std::string after = ReadWholeFile(path);
  Require(read.Read(path) && read == written, "Read after Write gives the record back");
  Require(KeepsOtherLines(before, after), "Write keeps the lines that are not its keys");
  Require(foreignBefore ==
              ProfileValue("Other", "AppWidth", 4096) + ProfileValue("frmMain", "Extra", 4096),
          "Write keeps other values");
  Require(written.Write(path) && ReadWholeFile(path) == after,
          "a second identical Write changes nothing");
  return 0;
}
