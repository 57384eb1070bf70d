// Fuzzes the INI code (the profile functions, the INI file class, the
// settings record) with the file layer swapped for files in memory, so that an
// input costs no system calls: fuzz_ini_files runs the same checks over real
// files. The file layer's own rules that the checks meet (the size limit, a
// missing file) hold here as there.
#include <cerrno>
#include <map>

#include "fuzz/IniChecks.h"
#include "platform/posix/FileUpdate.h"

namespace {

std::map<std::string, std::string> files;

void PutFile(const std::string& bytes) { files[path] = bytes; }
std::string FileBytes() { return files[path]; }

// The file at path as the file layer reads it.
int Find(const std::string& name, const std::string*& content, off_t maxSize) {
  const auto file = files.find(name);
  if (file == files.end()) return ENOENT;
  content = &file->second;
  return file->second.size() > static_cast<std::size_t>(maxSize) ? EFBIG : 0;
}

}  // namespace

// The file layer, in memory: these take the place of platform/posix/FileUpdate.cpp.
namespace fileupdate {

int ReadAll(const std::string& name, std::string& content, off_t maxSize) {
  const std::string* found = nullptr;
  const int error = Find(name, found, maxSize);
  if (!error) content = *found;
  return error;
}

int Begin(const std::string& name, Update& update) {
  update = Update();
  update.name = name;
  update.mode = 0666;
  update.exists = files.count(name) > 0;
  return 0;
}

int ReadContent(const Update& update, std::string& content, off_t maxSize) {
  content.clear();
  return update.exists ? ReadAll(update.name, content, maxSize) : 0;
}

int Commit(const Update& update, const Writer& write) {
  std::string content;
  const int error = write([&content](std::string_view bytes) {
    content.append(bytes);
    return 0;
  });
  if (!error) files[update.name] = content;
  return error;
}

}  // namespace fileupdate

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetScreenSizeForTests(kScreenWidth, kScreenHeight);
  path = "fuzz.ini";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckInput(data, size);
  return 0;
}
