// Whole-file reads and crash-safe whole-file replacement of small text files
// such as INI files. Results are 0 or the errno value that stopped the call.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/posix/FileDescriptor.h"

namespace fileupdate {

// An INI file is small: a file over 1 MiB is not one. It is neither read nor
// replaced, and no replacement is made bigger than this, so that a file the
// reader takes it still takes after any save.
constexpr off_t kMaxFileSize = 1024 * 1024;

// Reads the regular file at path into content (ENOENT when it is missing).
int ReadAll(const std::string& path, std::string& content);

// A file about to be replaced: where it really is and what it holds now.
struct Update {
  FileDescriptor folder;  // the folder that holds the file, or will
  std::string name;       // the file's name in that folder
  FileDescriptor file;    // the file itself, open for reading, when it exists
  bool exists = false;
  bool created = false;  // made empty just now, through a link, and ours to undo
  std::string content;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
};

// Prepares replacing the file at path (which need not exist yet). Symbolic
// links to it are followed only as far as the kernel lets this process follow
// them (so never through another user's link in a shared sticky folder): the
// path itself is opened and the file's real place learnt from the open file.
// A link to a file not yet there gets that file made, empty, through the
// link. Reads the file, and refuses a file that is marked read-only (no write
// permission bits) or that we may not write.
int Begin(const std::string& path, Update& update);

// Replaces the file with content; EFBIG, and nothing changed, when content is
// over kMaxFileSize. The new content is written and flushed to a temporary
// file in the same folder that is then renamed over the file, so the file
// always holds either its old or its new content, even if the process dies on
// the way. Keeps the file's owner, permission bits and extended attributes
// (ACLs, security labels); an attribute that cannot be copied fails the
// replacement, which leaves the file as it was rather than widen who may read
// it. Removes the temporary file on failure, and temporary files that killed
// writers left behind. (QSaveFile does most of this, and its commit syncs too,
// but it keeps neither the owner nor the attributes, works by path rather
// than in the folder the open found, and a writer killed inside its commit leaves
// "<name>.XXXXXX", a name that a user's own "Pinlatch.ini.backup" shares, so
// nothing could sweep it.)
int Commit(const Update& update, const std::string& content);

}  // namespace fileupdate
