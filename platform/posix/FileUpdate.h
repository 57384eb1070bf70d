// Whole-file reads and crash-safe whole-file replacement of small text files
// such as INI files. Results are 0 or the errno value that stopped the call.
#pragma once

#include <sys/types.h>

#include <string>

namespace fileupdate {

// Reads the regular file at path into content (ENOENT when it is missing).
int ReadAll(const std::string& path, std::string& content);

// A file about to be replaced: where it really is and what it holds now.
struct Update {
  std::string path;  // symbolic links to the file followed
  bool exists = false;
  std::string content;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
};

// Prepares replacing the file at path (which need not exist yet): follows
// symbolic links to it, reads it, and refuses a file that is marked read-only
// (no write permission bits) or that we may not write.
int Begin(const std::string& path, Update& update);

// Replaces the file with content. The new content is written and flushed to a
// temporary file in the same folder that is then renamed over the file, so the
// file always holds either its old or its new content, even if the process dies
// on the way. Keeps the file's owner and permission bits; removes the
// temporary file on failure, and temporary files that killed writers left
// behind. (QSaveFile does most of this, but it neither syncs nor keeps the
// owner, and a writer killed inside its commit leaves "<name>.XXXXXX", a name
// that a user's own "Pinlatch.ini.backup" shares, so nothing could sweep it.)
int Commit(const Update& update, const std::string& content);

}  // namespace fileupdate
