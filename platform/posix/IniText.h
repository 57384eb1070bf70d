// The text of an INI file as the profile functions see it. CR, LF and CR LF
// each end a line. Lines open a section ("[name]"), give a value
// ("key=value"), name a key alone ("key", which a write may give a value), or
// are kept as they are (comments starting with ';', blank lines). Names match
// without regard to ASCII case; blanks around names and values do not count.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace initext {

// Text without the blanks that names and values are trimmed of: space, tab,
// CR, VT and FF.
std::string_view TrimLeftBlanks(std::string_view text);
std::string_view TrimRightBlanks(std::string_view text);
std::string_view TrimBlanks(std::string_view text);

// Whether two section or key names are the same name.
bool SameName(std::string_view a, std::string_view b);

// The value of key in section: the first matching key line of the first
// section holding one wins; blanks around it and one pair of matching quotes
// are removed. None when there is no such key line.
std::optional<std::string_view> FindValue(std::string_view text, std::string_view section,
                                          std::string_view key);

// The section and key lines of a text, found in one pass over it, so that
// many lookups look at those lines alone. The text must outlive it.
class KeyLines {
 public:
  explicit KeyLines(std::string_view text);

  // As FindValue on the whole text.
  std::optional<std::string_view> FindValue(std::string_view section, std::string_view key) const;

 private:
  std::string_view text;
  std::vector<std::size_t> starts;
};

// What a key line that holds value reads as: trimmed, without one pair of
// matching quotes.
std::string_view ValueAsRead(std::string_view value);

// Whether section, key and value can be written without breaking the file's
// lines or their meaning: no line breaks, no '=' in the key, no ']' in the
// section, and a key that would not read as a section header or a comment.
bool CanWrite(std::string_view section, std::string_view key, std::string_view value);

// One value to set; no two edits of one call name the same key.
struct Edit {
  std::string section;
  std::string key;
  std::string value;
};

// text with every edit's key set to its value, in one pass. The key line
// that FindValue reads is changed in place, else the first line naming the
// key alone; a missing key goes after the last key line of the first section
// of its name (or straight after its header), a missing section at the end.
// Every other byte stays as it was; new lines end as the file's first line
// does (CR LF in a file without line ends).
std::string WithValues(std::string_view text, const std::vector<Edit>& edits);

}  // namespace initext
