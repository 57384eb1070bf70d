// The text of an INI file as the profile functions see it. Lines open a
// section ("[name]"), give a value ("key=value"), or are kept as they are
// (comments starting with ';', blank lines, anything else). Names match
// without regard to ASCII case; blanks around names and values do not count.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace initext {

// The value of key in section: the first matching key line of the first
// section holding one wins; blanks around it and one pair of matching quotes
// are removed. None when there is no such key line.
std::optional<std::string> FindValue(std::string_view text, std::string_view section,
                                     std::string_view key);

// Whether section, key and value can be written without breaking the file's
// lines or their meaning: no line breaks, no '=' in the key, no ']' in the
// section, and a key that would not read as a section header or a comment.
bool CanWrite(std::string_view section, std::string_view key, std::string_view value);

// text with key in section set to value. The key line that FindValue reads is
// changed in place; a missing key goes after the last key line of its section
// (or straight after its header), a missing section at the end. Every other
// byte stays as it was; new lines end in CR LF.
std::string WithValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value);

}  // namespace initext
