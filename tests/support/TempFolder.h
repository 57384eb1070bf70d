// A fresh folder per test, removed with everything in it afterwards, and the
// small file helpers the file tests share.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pinlatch-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create " + pattern);
    path = pattern;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    // Tests take write permission away from folders; give it back to clean up.
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error))
      if (entry.is_directory(error) && !entry.is_symlink(error))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(path, error);
  }

  const std::string& Path() const { return path; }
  std::string operator/(const std::string& name) const { return path + "/" + name; }

 private:
  std::string path;
};

// Replaces the file at path with content; throws when it cannot.
inline void WriteWholeFile(const std::string& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
  if (!file) throw std::runtime_error("cannot write " + path);
}

// The bytes of the file at path; empty when it cannot be read.
inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Every entry below folder with its permission bits and its content (files),
// its target (links) or its kind, to show that a failed operation changed nothing.
inline std::map<std::string, std::string> Snapshot(const std::string& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> entries;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const fs::file_status status = it->symlink_status();
    std::string& description = entries[it->path().lexically_relative(folder).string()] =
        std::to_string(static_cast<unsigned>(status.permissions())) + " ";
    if (fs::is_symlink(status))
      description += "-> " + fs::read_symlink(it->path()).string();
    else if (fs::is_regular_file(status))
      description += ReadWholeFile(it->path());
    else
      description += fs::is_directory(status) ? "<folder>" : "<other>";
  }
  if (error) throw fs::filesystem_error("cannot list", folder, error);
  return entries;
}
