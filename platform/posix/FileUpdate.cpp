#include "platform/posix/FileUpdate.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <filesystem>
#include <random>
#include <string_view>

#include "platform/posix/FileDescriptor.h"

namespace fileupdate {
namespace {

namespace fs = std::filesystem;

// An INI file is small: a file over 1 MiB is not one, and is left alone.
constexpr off_t kMaxFileSize = 1024 * 1024;
constexpr int kMaxLinks = 40;
constexpr int kTempAttempts = 100;
constexpr std::size_t kTempTagLength = 8;
constexpr std::string_view kTempSuffix = ".tmp";
constexpr std::string_view kTagCharacters =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

fs::path FolderOf(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int CheckRegularFile(const struct stat& status) {
  if (S_ISREG(status.st_mode)) return 0;
  return S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
}

int ReadDescriptor(int fd, std::string& content) {
  struct stat status;
  if (fstat(fd, &status) != 0) return errno;
  if (const int error = CheckRegularFile(status)) return error;
  if (status.st_size > kMaxFileSize) return EFBIG;
  content.clear();
  char buffer[16384];
  for (;;) {
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count == 0) return 0;
    if (count < 0 && errno != EINTR) return errno;
    if (count > 0) content.append(buffer, static_cast<std::size_t>(count));
    if (content.size() > static_cast<std::size_t>(kMaxFileSize)) return EFBIG;
  }
}

// Opens without blocking on a FIFO or device that sits where a file should be.
int OpenForReading(const fs::path& path) {
  return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

// The file that path finally names after following symbolic links, which may
// not exist yet.
int FollowLinks(const fs::path& path, fs::path& target) {
  target = path;
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    std::error_code error;
    const bool isLink = fs::is_symlink(fs::symlink_status(target, error));
    if (error) return error.value() == ENOENT ? 0 : error.value();
    if (!isLink) return 0;
    const fs::path link = fs::read_symlink(target, error);
    if (error) return error.value();
    target = target.parent_path() / link;  // an absolute link replaces the folder
  }
  return ELOOP;
}

// Whether the file may be replaced: marked writable, and writable by us.
int CheckWritable(const fs::path& path, const struct stat& status) {
  if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return EACCES;
  return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

std::string RandomTag() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kTagCharacters.size() - 1);
  std::string tag(kTempTagLength, ' ');
  for (char& c : tag) c = kTagCharacters[pick(generator)];
  return tag;
}

// Temporary files of name are ".<name>.<tag>.tmp": hidden, and a name that no
// user gives a file of their own, so the sweep below never takes one.
std::string TempNameFor(const std::string& name) {
  return "." + name + "." + RandomTag() + std::string(kTempSuffix);
}

bool IsTempNameOf(std::string_view candidate, const std::string& name) {
  const std::size_t prefixLength = name.size() + 2;
  if (candidate.size() != prefixLength + kTempTagLength + kTempSuffix.size()) return false;
  const std::string_view tag = candidate.substr(prefixLength, kTempTagLength);
  return candidate.substr(0, prefixLength) == "." + name + "." &&
         tag.find_first_not_of(kTagCharacters) == std::string_view::npos &&
         candidate.substr(prefixLength + kTempTagLength) == kTempSuffix;
}

// A writer holds an exclusive lock on its temporary file until it is renamed
// or removed; the lock dies with the writer. So a temporary file that can be
// locked belongs to nobody alive and may go.
void RemoveIfAbandoned(const fs::path& path) {
  const FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat opened, named;
  if (!file.IsOpen() || flock(file.Get(), LOCK_EX | LOCK_NB) != 0) return;
  if (fstat(file.Get(), &opened) == 0 && lstat(path.c_str(), &named) == 0 &&
      SameFile(opened, named))
    unlink(path.c_str());
}

// Removes the temporary files that killed writers of path left behind.
void RemoveAbandonedTemps(const fs::path& path, const fs::path& ownTemp) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(FolderOf(path), error)) {
    const fs::path name = entry.path().filename();
    if (IsTempNameOf(name.string(), path.filename().string()) && name != ownTemp.filename())
      RemoveIfAbandoned(entry.path());
  }
}

// Creates and locks a new temporary file beside path; fd is -1 on failure.
int CreateTemp(const fs::path& path, mode_t mode, int& fd, fs::path& tempPath) {
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    tempPath = path.parent_path() / TempNameFor(path.filename().string());
    fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return errno;
    // Where locks are not supported, no sweep can take the file either.
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // A sweep may have taken the file between its creation and our lock.
    struct stat opened, named;
    if (fstat(fd, &opened) == 0 && lstat(tempPath.c_str(), &named) == 0 && SameFile(opened, named))
      return 0;
    close(fd);
    fd = -1;
  }
  return EEXIST;
}

int ErrorOr(int fallback) { return errno != 0 ? errno : fallback; }

// Gives the temporary file the old file's owner and permission bits. Taking
// the owner is only possible for a privileged process; others keep their own.
int KeepAttributes(int fd, const Update& update) {
  if (!update.exists) return 0;
  if (fchown(fd, update.owner, update.group) != 0 && errno != EPERM) return errno;
  return fchmod(fd, update.mode & 07777) == 0 ? 0 : errno;
}

int FillAndReplace(int fd, const fs::path& tempPath, const Update& update,
                   const std::string& content) {
  QFile file;
  errno = 0;
  if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle) ||
      file.write(content.data(), static_cast<qint64>(content.size())) !=
          static_cast<qint64>(content.size()))
    return ErrorOr(EIO);
  if (const int error = KeepAttributes(fd, update)) return error;
  if (fsync(fd) != 0) return errno;
  std::error_code error;
  fs::rename(tempPath, update.path, error);
  return error.value();
}

// Makes the rename itself durable; the content already is.
void FlushFolder(const fs::path& folder) {
  const FileDescriptor directory(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.IsOpen()) fsync(directory.Get());
}

}  // namespace

int ReadAll(const std::string& path, std::string& content) {
  const FileDescriptor file(OpenForReading(path));
  if (!file.IsOpen()) return errno;
  return ReadDescriptor(file.Get(), content);
}

int Begin(const std::string& path, Update& update) {
  update = Update();
  fs::path target;
  if (const int error = FollowLinks(path, target)) return error;
  if (target.empty()) return ENOENT;
  if (!target.has_filename()) return EISDIR;
  update.path = target.string();
  const FileDescriptor file(OpenForReading(target));
  if (!file.IsOpen()) {
    const int error = errno;
    update.mode = 0666;  // as any new file, less the umask
    return error == ENOENT ? 0 : error;
  }
  struct stat status;
  if (fstat(file.Get(), &status) != 0) return errno;
  if (const int error = CheckRegularFile(status)) return error;
  if (const int error = CheckWritable(target, status)) return error;
  update.exists = true;
  update.mode = status.st_mode;
  update.owner = status.st_uid;
  update.group = status.st_gid;
  return ReadDescriptor(file.Get(), update.content);
}

int Commit(const Update& update, const std::string& content) {
  int fd = -1;
  fs::path tempPath;
  if (const int error = CreateTemp(update.path, update.mode & 0777, fd, tempPath)) return error;
  const FileDescriptor temp(fd);
  RemoveAbandonedTemps(update.path, tempPath);
  if (const int error = FillAndReplace(fd, tempPath, update, content)) {
    unlink(tempPath.c_str());
    return error;
  }
  FlushFolder(FolderOf(update.path));
  return 0;
}

}  // namespace fileupdate
