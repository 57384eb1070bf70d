#include "platform/posix/FileUpdate.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <random>
#include <string_view>

namespace fileupdate {
namespace {

// An INI file is small; a bigger file is not one, and must not be read whole.
constexpr off_t kMaxFileSize = 64 * 1024 * 1024;
constexpr int kMaxLinks = 40;
constexpr int kTempAttempts = 100;
constexpr std::size_t kTempTagLength = 8;
constexpr std::string_view kTempSuffix = ".tmp";
constexpr std::string_view kTagCharacters =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
  int get() const { return fd; }

 private:
  int fd;
};

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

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
int OpenForReading(const std::string& path) {
  return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

// The file that path finally names after following symbolic links, which may
// not exist yet.
int FollowLinks(const std::string& path, std::string& target) {
  target = path;
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat status;
    if (lstat(target.c_str(), &status) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(status.st_mode)) return 0;
    std::string link(PATH_MAX, '\0');
    const ssize_t length = readlink(target.c_str(), link.data(), link.size());
    if (length < 0) return errno;
    if (static_cast<std::size_t>(length) == link.size()) return ENAMETOOLONG;
    link.resize(static_cast<std::size_t>(length));
    const bool relative = link.empty() || link.front() != '/';
    target =
        relative && target.find('/') != std::string::npos ? FolderOf(target) + "/" + link : link;
  }
  return ELOOP;
}

// Whether the file may be replaced: marked writable, and writable by us.
int CheckWritable(const std::string& path, const struct stat& status) {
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

// Temporary files of name are ".<name>.<tag>.tmp".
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
void RemoveIfAbandoned(const std::string& path) {
  const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat opened, named;
  if (file.get() < 0 || flock(file.get(), LOCK_EX | LOCK_NB) != 0) return;
  if (fstat(file.get(), &opened) == 0 && lstat(path.c_str(), &named) == 0 &&
      SameFile(opened, named))
    unlink(path.c_str());
}

void RemoveAbandonedTemps(const std::string& folder, const std::string& name,
                          const std::string& ownTempName) {
  DIR* directory = opendir(folder.c_str());
  if (!directory) return;
  while (const dirent* entry = readdir(directory)) {
    if (IsTempNameOf(entry->d_name, name) && ownTempName != entry->d_name)
      RemoveIfAbandoned(folder + "/" + entry->d_name);
  }
  closedir(directory);
}

// Creates and locks a new temporary file beside path; fd is -1 on failure.
int CreateTemp(const std::string& path, mode_t mode, int& fd, std::string& tempPath) {
  const std::string folder = FolderOf(path);
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    tempPath = folder + "/" + TempNameFor(NameOf(path));
    fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return errno;
    // Where locks are not supported, no cleaner can take the file either.
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // A cleaner may have taken the file between its creation and our lock.
    struct stat opened, named;
    if (fstat(fd, &opened) == 0 && lstat(tempPath.c_str(), &named) == 0 && SameFile(opened, named))
      return 0;
    close(fd);
    fd = -1;
  }
  return EEXIST;
}

int WriteAll(int fd, const std::string& content) {
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t count = write(fd, content.data() + done, content.size() - done);
    if (count < 0 && errno != EINTR) return errno;
    if (count > 0) done += static_cast<std::size_t>(count);
  }
  return 0;
}

// Gives the temporary file the old file's owner and permission bits. Taking
// the owner is only possible for a privileged process; others keep their own.
int KeepAttributes(int fd, const Update& update) {
  if (!update.exists) return 0;
  if (fchown(fd, update.owner, update.group) != 0 && errno != EPERM) return errno;
  return fchmod(fd, update.mode & 07777) == 0 ? 0 : errno;
}

int FillAndReplace(int fd, const std::string& tempPath, const Update& update,
                   const std::string& content) {
  if (const int error = WriteAll(fd, content)) return error;
  if (const int error = KeepAttributes(fd, update)) return error;
  if (fsync(fd) != 0) return errno;
  return rename(tempPath.c_str(), update.path.c_str()) == 0 ? 0 : errno;
}

// Makes the rename itself durable; the content already is.
void FlushFolder(const std::string& folder) {
  const Descriptor directory(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0) fsync(directory.get());
}

}  // namespace

int ReadAll(const std::string& path, std::string& content) {
  const Descriptor file(OpenForReading(path));
  if (file.get() < 0) return errno;
  return ReadDescriptor(file.get(), content);
}

int Begin(const std::string& path, Update& update) {
  update = Update();
  if (const int error = FollowLinks(path, update.path)) return error;
  if (update.path.empty()) return ENOENT;
  if (update.path.back() == '/') return EISDIR;
  const Descriptor file(OpenForReading(update.path));
  if (file.get() < 0) {
    const int error = errno;
    update.mode = 0666;  // as any new file, less the umask
    return error == ENOENT ? 0 : error;
  }
  struct stat status;
  if (fstat(file.get(), &status) != 0) return errno;
  if (const int error = CheckRegularFile(status)) return error;
  if (const int error = CheckWritable(update.path, status)) return error;
  update.exists = true;
  update.mode = status.st_mode;
  update.owner = status.st_uid;
  update.group = status.st_gid;
  return ReadDescriptor(file.get(), update.content);
}

int Commit(const Update& update, const std::string& content) {
  int fd = -1;
  std::string tempPath;
  if (const int error = CreateTemp(update.path, update.mode & 0777, fd, tempPath)) return error;
  const Descriptor temp(fd);
  RemoveAbandonedTemps(FolderOf(update.path), NameOf(update.path), NameOf(tempPath));
  if (const int error = FillAndReplace(fd, tempPath, update, content)) {
    unlink(tempPath.c_str());
    return error;
  }
  FlushFolder(FolderOf(update.path));
  return 0;
}

}  // namespace fileupdate
