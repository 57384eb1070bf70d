#include "platform/posix/IniText.h"

#include <initializer_list>
#include <vector>

#include "platform/vcl/SysUtils.h"

namespace initext {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kNewLine = "\r\n";

enum class Kind { Other, Section, Key };

// One line of the text: its bytes end at contentEnd, its line break at next.
// Key lines keep where their value starts.
struct Line {
  std::size_t contentEnd = 0;
  std::size_t next = 0;
  Kind kind = Kind::Other;
  std::string_view name;
  std::string_view value;
  std::size_t valueStart = 0;
};

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

std::string_view Unquoted(std::string_view value) {
  const bool quoted = value.size() >= 2 && value.front() == value.back() &&
                      (value.front() == '"' || value.front() == '\'');
  return quoted ? value.substr(1, value.size() - 2) : value;
}

// Sorts one line; content is the line without its break, offset where it starts
// in the text.
void Classify(std::string_view content, std::size_t offset, Line& line) {
  const std::string_view trimmed = TrimLeftBlanks(content);
  if (trimmed.empty() || trimmed.front() == ';') return;
  if (trimmed.front() == '[') {
    // A header that lost its ']' still names the section the user meant.
    const std::size_t close = trimmed.find(']');
    line.kind = Kind::Section;
    line.name = TrimBlanks(trimmed.substr(1, close == std::string_view::npos ? close : close - 1));
    return;
  }
  const std::size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) return;
  line.kind = Kind::Key;
  line.name = TrimBlanks(trimmed.substr(0, equals));
  const std::string_view afterEquals = trimmed.substr(equals + 1);
  line.value = TrimBlanks(afterEquals);
  line.valueStart = offset + (content.size() - afterEquals.size()) +
                    (afterEquals.size() - TrimLeftBlanks(afterEquals).size());
}

std::vector<Line> Parse(std::string_view text) {
  std::vector<Line> lines;
  std::size_t start = 0;
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) start = kByteOrderMark.size();
  while (start < text.size()) {
    Line line;
    const std::size_t newLine = text.find('\n', start);
    line.next = newLine == std::string_view::npos ? text.size() : newLine + 1;
    line.contentEnd = newLine == std::string_view::npos ? text.size() : newLine;
    if (line.contentEnd > start && text[line.contentEnd - 1] == '\r') --line.contentEnd;
    Classify(text.substr(start, line.contentEnd - start), start, line);
    lines.push_back(line);
    start = line.next;
  }
  return lines;
}

// Index of the key line that a read finds; else of the line after which a new
// key for the section belongs, npos when the section is missing.
struct Place {
  std::size_t keyLine = std::string_view::npos;
  std::size_t insertAfter = std::string_view::npos;
};

Place Locate(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
  Place place;
  bool inSection = false;
  bool firstSectionOpen = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (line.kind == Kind::Section) {
      inSection = SameName(line.name, section);
      firstSectionOpen = inSection && place.insertAfter == std::string_view::npos;
      if (firstSectionOpen) place.insertAfter = i;
    } else if (line.kind == Kind::Key && inSection) {
      if (SameName(line.name, key)) {
        place.keyLine = i;
        return place;
      }
      if (firstSectionOpen) place.insertAfter = i;
    }
  }
  return place;
}

// What must follow the bytes before end so that a new line can start there.
std::string_view BreakNeededAt(std::string_view text, std::size_t end) {
  if (end == 0 || text.substr(0, end) == kByteOrderMark || text[end - 1] == '\n') return "";
  return text[end - 1] == '\r' ? "\n" : kNewLine;
}

std::string Joined(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  std::string result;
  result.reserve(size);
  for (std::string_view part : parts) result.append(part);
  return result;
}

}  // namespace

std::optional<std::string> FindValue(std::string_view text, std::string_view section,
                                     std::string_view key) {
  const std::vector<Line> lines = Parse(text);
  const Place place = Locate(lines, TrimBlanks(section), TrimBlanks(key));
  if (place.keyLine == std::string_view::npos) return std::nullopt;
  return std::string(Unquoted(lines[place.keyLine].value));
}

bool CanWrite(std::string_view section, std::string_view key, std::string_view value) {
  const auto hasLineBreak = [](std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
  };
  const std::string_view trimmedKey = TrimBlanks(key);
  const bool keyReadsAsOther =
      !trimmedKey.empty() && (trimmedKey.front() == '[' || trimmedKey.front() == ';');
  return !hasLineBreak(section) && !hasLineBreak(key) && !hasLineBreak(value) &&
         section.find(']') == std::string_view::npos && key.find('=') == std::string_view::npos &&
         !keyReadsAsOther;
}

std::string WithValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value) {
  section = TrimBlanks(section);
  key = TrimBlanks(key);
  const std::vector<Line> lines = Parse(text);
  const Place place = Locate(lines, section, key);
  if (place.keyLine != std::string_view::npos) {
    const Line& line = lines[place.keyLine];
    return Joined({text.substr(0, line.valueStart), value, text.substr(line.contentEnd)});
  }
  if (place.insertAfter != std::string_view::npos) {
    const std::size_t at = lines[place.insertAfter].next;
    return Joined(
        {text.substr(0, at), BreakNeededAt(text, at), key, "=", value, kNewLine, text.substr(at)});
  }
  return Joined({text, BreakNeededAt(text, text.size()), "[", section, "]", kNewLine, key, "=",
                 value, kNewLine});
}

}  // namespace initext
