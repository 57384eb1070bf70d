#include "platform/posix/FileUpdate.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>

namespace fileupdate {
namespace {

namespace fs = std::filesystem;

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

int ReadDescriptor(int fd, std::string& content, off_t maxSize) {
  struct stat status;
  if (fstat(fd, &status) != 0) return errno;
  if (const int error = CheckRegularFile(status)) return error;
  if (status.st_size > maxSize) return EFBIG;
  content.clear();
  char buffer[16384];
  for (;;) {
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count == 0) return 0;
    if (count < 0 && errno != EINTR) return errno;
    if (count > 0) content.append(buffer, static_cast<std::size_t>(count));
    if (content.size() > static_cast<std::size_t>(maxSize)) return EFBIG;
  }
}

// Opens without blocking on a FIFO or device that sits where a file should be.
int OpenForReading(const std::string& path) {
  return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

bool IsLink(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// Opens the folder of path, only to act in it by name, and keeps the name.
int OpenFolderOf(const fs::path& path, Update& update) {
  if (!path.has_filename()) return EISDIR;
  update.folder = FileDescriptor(open(FolderOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  update.name = path.filename().string();
  return update.folder.IsOpen() ? 0 : errno;
}

// Where the open file really is, as the kernel knows it: its folder, opened,
// and its name there. The folder must still hold this very file under that
// name, so that every later step in it acts on the file that was opened.
int LearnPlace(int fd, Update& update) {
  std::error_code error;
  const fs::path real = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
  if (error) return error.value();
  if (const int failure = OpenFolderOf(real, update)) return failure;
  struct stat opened, named;
  if (fstat(fd, &opened) != 0 ||
      fstatat(update.folder.Get(), update.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
    return errno;
  return SameFile(opened, named) ? 0 : EAGAIN;  // moved meanwhile
}

// Whether the file may be replaced: marked writable, and writable by us.
int CheckWritable(const Update& update, const struct stat& status) {
  if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return EACCES;
  return faccessat(update.folder.Get(), update.name.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// Takes the open file as the one to replace, as it is now. A file that Begin
// made itself is ours to write whatever bits the umask left it.
int BeginExisting(FileDescriptor file, Update& update) {
  struct stat status;
  if (fstat(file.Get(), &status) != 0) return errno;
  if (const int error = CheckRegularFile(status)) return error;
  if (const int error = LearnPlace(file.Get(), update)) return error;
  update.file = std::move(file);
  if (const int error = update.created ? 0 : CheckWritable(update, status)) return error;
  update.exists = true;
  update.mode = status.st_mode;
  update.owner = status.st_uid;
  update.group = status.st_gid;
  update.size = status.st_size;
  update.changed = status.st_ctim;
  return 0;
}

// A link to a file that was not there a moment ago: the file is made, empty,
// through the link, so the kernel decides whether this process may follow
// it. The open may also find a file that appeared since: it is the file, to
// be read and kept like any other. (An empty one that someone else made in
// the same instant counts as ours.)
int BeginThroughLink(const std::string& path, Update& update) {
  FileDescriptor file(open(path.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
  if (!file.IsOpen()) return errno;
  struct stat status;
  if (fstat(file.Get(), &status) != 0) return errno;
  update.created = S_ISREG(status.st_mode) && status.st_size == 0;
  return BeginExisting(std::move(file), update);
}

// Whether name in folder is the open file fd: nobody has put another there.
bool NamesFile(int folder, const char* name, int fd) {
  struct stat opened, named;
  return fstat(fd, &opened) == 0 && fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         SameFile(opened, named);
}

// Takes back the empty file that Begin made through a link, if it still is.
void RemoveCreated(const Update& update) {
  struct stat opened;
  if (update.created && fstat(update.file.Get(), &opened) == 0 && opened.st_size == 0 &&
      NamesFile(update.folder.Get(), update.name.c_str(), update.file.Get()))
    unlinkat(update.folder.Get(), update.name.c_str(), 0);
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
void RemoveIfAbandoned(int folder, const char* name) {
  const FileDescriptor file(openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!file.IsOpen() || flock(file.Get(), LOCK_EX | LOCK_NB) != 0) return;
  if (NamesFile(folder, name, file.Get())) unlinkat(folder, name, 0);
}

// The folder opened for listing or flushing; -1 where it cannot be read.
int OpenFolderContent(int folder) {
  return openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Removes the temporary files that killed writers of the file left behind.
void RemoveAbandonedTemps(const Update& update, const std::string& ownTemp) {
  const int listing = OpenFolderContent(update.folder.Get());
  DIR* entries = listing >= 0 ? fdopendir(listing) : nullptr;
  if (!entries) {
    if (listing >= 0) close(listing);
    return;
  }
  while (const dirent* entry = readdir(entries)) {
    if (IsTempNameOf(entry->d_name, update.name) && entry->d_name != ownTemp)
      RemoveIfAbandoned(update.folder.Get(), entry->d_name);
  }
  closedir(entries);
}

// Creates and locks a new temporary file beside the file; fd is -1 on failure.
int CreateTemp(const Update& update, mode_t mode, int& fd, std::string& tempName) {
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    tempName = TempNameFor(update.name);
    fd = openat(update.folder.Get(), tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                mode);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return errno;
    // Where locks are not supported, no sweep can take the file either.
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // A sweep may have taken the file between its creation and our lock.
    if (NamesFile(update.folder.Get(), tempName.c_str(), fd)) return 0;
    close(fd);
    fd = -1;
  }
  return EEXIST;
}

// Reads a list or value of extended attributes into text through get, which
// fills a buffer of the size given or, given no buffer, tells the size.
template <typename Get>
int ReadAttributeText(std::string& text, Get get) {
  for (;;) {
    const ssize_t size = get(nullptr, 0);
    if (size < 0) return errno;
    text.resize(static_cast<std::size_t>(size));
    const ssize_t got = get(text.data(), text.size());
    if (got >= 0) {
      text.resize(static_cast<std::size_t>(got));
      return 0;
    }
    if (errno != ERANGE) return errno;  // else it grew meanwhile
  }
}

int AttributeValue(int fd, const char* name, std::string& value) {
  return ReadAttributeText(
      value, [&](char* buffer, std::size_t size) { return fgetxattr(fd, name, buffer, size); });
}

// Gives the temporary file every extended attribute of the old file: POSIX
// ACLs, security labels, the user's own. A value the new file already has (a
// label that the folder gave it) is left as it is.
int CopyExtendedAttributes(int from, int to) {
  std::string names;
  const int error = ReadAttributeText(
      names, [&](char* buffer, std::size_t size) { return flistxattr(from, buffer, size); });
  if (error) return error == ENOTSUP ? 0 : error;  // a file system without them
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
    const char* name = names.c_str() + at;
    std::string value, present;
    if (const int failure = AttributeValue(from, name, value)) {
      if (failure == ENODATA) continue;  // removed meanwhile
      return failure;
    }
    if (AttributeValue(to, name, present) == 0 && present == value) continue;
    if (fsetxattr(to, name, value.data(), value.size(), 0) != 0) return errno;
  }
  return 0;
}

// Gives the temporary file the old file's owner, permission bits and extended
// attributes, in that order, as a change of owner may drop attributes and
// an ACL sets permission bits. Taking the owner is only possible for a
// privileged process; others keep their own.
int KeepAttributes(int fd, const Update& update) {
  if (!update.exists) return 0;
  if (fchown(fd, update.owner, update.group) != 0 && errno != EPERM) return errno;
  if (fchmod(fd, update.mode & 07777) != 0) return errno;
  return CopyExtendedAttributes(update.file.Get(), fd);
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = write(fd, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return errno;
    if (count == 0) return EIO;  // no progress: never loop on it
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return 0;
}

// Whether the file is still as Begin found it: the same file under its name,
// neither written nor changed since.
bool Unchanged(const Update& update) {
  struct stat now;
  return NamesFile(update.folder.Get(), update.name.c_str(), update.file.Get()) &&
         fstat(update.file.Get(), &now) == 0 && now.st_size == update.size &&
         now.st_ctim.tv_sec == update.changed.tv_sec &&
         now.st_ctim.tv_nsec == update.changed.tv_nsec;
}

// Gives the temporary file the name to, which must still be free.
int RenameToFreeName(int folder, const std::string& from, const std::string& to) {
  if (renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  // A file system that cannot rename without replacing: checked just before.
  struct stat named;
  if (fstatat(folder, to.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return renameat(folder, from.c_str(), folder, to.c_str()) == 0 ? 0 : errno;
}

// Puts the temporary file in the file's place, never over a file that Begin
// did not find, nor over one changed since it did.
int MoveIntoPlace(const Update& update, const std::string& tempName) {
  const int folder = update.folder.Get();
  if (!update.exists) return RenameToFreeName(folder, tempName, update.name);
  if (!Unchanged(update)) return EAGAIN;
  return renameat(folder, tempName.c_str(), folder, update.name.c_str()) == 0 ? 0 : errno;
}

// The attributes go first: no one may read a piece of the new content who
// could not read the old, and a save that cannot keep them fails before it
// has written hundreds of megabytes.
int FillAndReplace(int fd, const std::string& tempName, const Update& update, const Writer& write) {
  if (const int error = KeepAttributes(fd, update)) return error;
  if (const int error = write([fd](std::string_view bytes) { return WriteAll(fd, bytes); }))
    return error;
  if (fsync(fd) != 0) return errno;
  return MoveIntoPlace(update, tempName);
}

// Makes the rename itself durable; the content already is.
void FlushFolder(int folder) {
  const FileDescriptor content(OpenFolderContent(folder));
  if (content.IsOpen()) fsync(content.Get());
}

int Replace(const Update& update, const Writer& write) {
  int fd = -1;
  std::string tempName;
  if (const int error = CreateTemp(update, update.mode & 0777, fd, tempName)) return error;
  const FileDescriptor temp(fd);
  RemoveAbandonedTemps(update, tempName);
  if (const int error = FillAndReplace(fd, tempName, update, write)) {
    unlinkat(update.folder.Get(), tempName.c_str(), 0);
    return error;
  }
  FlushFolder(update.folder.Get());
  return 0;
}

}  // namespace

int ReadAll(const std::string& path, std::string& content, off_t maxSize) {
  const FileDescriptor file(OpenForReading(path));
  if (!file.IsOpen()) return errno;
  return ReadDescriptor(file.Get(), content, maxSize);
}

int Begin(const std::string& path, Update& update) {
  update = Update();
  if (path.empty()) return ENOENT;
  FileDescriptor file(OpenForReading(path));
  if (file.IsOpen()) return BeginExisting(std::move(file), update);
  if (errno != ENOENT) return errno;
  if (IsLink(path)) return BeginThroughLink(path, update);
  update.mode = 0666;  // as any new file, less the umask
  return OpenFolderOf(path, update);
}

int ReadContent(const Update& update, std::string& content, off_t maxSize) {
  content.clear();
  if (!update.exists) return 0;
  if (lseek(update.file.Get(), 0, SEEK_SET) != 0) return errno;
  return ReadDescriptor(update.file.Get(), content, maxSize);
}

int Commit(const Update& update, const Writer& write) {
  const int error = Replace(update, write);
  if (error) RemoveCreated(update);
  return error;
}

}  // namespace fileupdate
