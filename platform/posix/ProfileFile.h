// INI files as the profile functions and the class library's INI file class
// read and change them: whole, as narrow text. A file that starts with a
// UTF-16 byte-order mark (Windows' "Unicode" text files, either byte order)
// is converted to narrow text and back. Results are 0 or the errno value that
// stopped the call.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/posix/IniText.h"

namespace profilefile {

// An INI file is small: a file over 1 MiB is not one. It is neither read nor
// replaced, and no replacement is made bigger than this, so that a file the
// reader takes it still takes after any save.
constexpr off_t kMaxFileSize = 1024 * 1024;

// The text of the INI file at path.
int Load(const std::string& path, std::string& text);

// Sets every edit's value in the INI file at path, in one replacement of the
// file that keeps its encoding. A file that is not text in the encoding it is
// read as is left as it is: EILSEQ. That is a file with NUL bytes (UTF-16
// without its mark, or no text at all), a UTF-16 file with a NUL or a last
// odd byte, or one that would not read back as written (text that is not
// UTF-8). EFBIG, and the file left as it is, for a file that is or would
// become bigger than kMaxFileSize.
int Store(const std::string& path, const std::vector<initext::Edit>& edits);

}  // namespace profilefile
