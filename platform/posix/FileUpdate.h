// Crash-safe replacement of whole files, the new content streamed in, and
// whole-file reads: the INI files and the saved recordings both go this way.
// Results are 0 or the errno value that stopped the call.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "platform/posix/FileDescriptor.h"

namespace fileupdate {

// Reads the regular file at path into content (ENOENT when it is missing);
// EFBIG for a file over maxSize.
int ReadAll(const std::string& path, std::string& content, off_t maxSize);

// A file about to be replaced: where it really is and what it was when Begin
// found it.
struct Update {
  FileDescriptor folder;  // the folder that holds the file, or will
  std::string name;       // the file's name in that folder
  FileDescriptor file;    // the file itself, open for reading, when it exists
  bool exists = false;    // found by Begin, or made by it (created)
  bool created = false;   // made empty by Begin, through a link, and ours to undo
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  off_t size = 0;
  timespec changed{};  // the file's change time
};

// Prepares replacing the file at path (which need not exist yet). Symbolic
// links to it are followed only as far as the kernel lets this process follow
// them (so never through another user's link in a shared sticky folder): the
// path itself is opened and the file's real place learnt from the open file.
// A link to a file not yet there gets that file made, empty, through the
// link; whatever that open finds is the file, so one that appeared meanwhile
// is read and kept like any other. Refuses a file that is marked read-only
// (no write permission bits) or that we may not write. Reads no content:
// ReadContent does, for a caller that edits the file.
int Begin(const std::string& path, Update& update);

// The content of the file that Begin found, empty for a new one; EFBIG for
// a file over maxSize.
int ReadContent(const Update& update, std::string& content, off_t maxSize);

// Takes the next piece of the new content: 0, or the errno value that stops
// the replacement.
using Sink = std::function<int(std::string_view bytes)>;
// Produces the new content into the sink, a piece at a time, so that no file
// need stand whole in memory: 0, or the errno value that stops the
// replacement (ECANCELED for a caller that gives up).
using Writer = std::function<int(const Sink& sink)>;

// Replaces the file with what write produces. The temporary file that takes
// the content sits in the same folder and gets the file's owner (where the
// process may), permission bits and extended attributes (ACLs, security
// labels) before any content goes in; it is flushed and then renamed over the
// file, so the file always holds either its old or its new content, even if
// the process dies on the way. An attribute that cannot be copied fails the
// replacement rather than widen who may read the file. The file must still
// be as Begin found it: one that was not there must still not be (EEXIST),
// and one that was must not have been changed or replaced since (EAGAIN), so
// no one's lines are replaced unread. A failure leaves the file as it was and
// removes the temporary file, and a file that Begin made; every replacement
// also removes the temporary files that killed writers left behind. (QSaveFile
// does less: it keeps neither the owner nor the attributes, works by path
// rather than in the folder the open found, follows any link itself, and a
// writer killed inside its commit leaves "<name>.XXXXXX", a name that a
// user's own "Pinlatch.ini.backup" shares, so nothing could sweep it.)
int Commit(const Update& update, const Writer& write);

}  // namespace fileupdate
