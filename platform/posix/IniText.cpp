#include "platform/posix/IniText.h"

#include <algorithm>
#include <map>

namespace initext {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kCrLf = "\r\n";

enum class Kind { Other, Section, Key, LoneName };

// One line of the text: its bytes run from start to contentEnd, its line end
// to next. valueStart is where a new value goes: after the '=' and the blanks
// that follow it on a key line, right after the name on a lone name's line.
struct Line {
  std::size_t start = 0;
  std::size_t contentEnd = 0;
  std::size_t next = 0;
  Kind kind = Kind::Other;
  std::string_view name;
  std::string_view value;
  std::size_t valueStart = 0;
};

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

std::string_view Unquoted(std::string_view value) {
  const bool quoted = value.size() >= 2 && value.front() == value.back() &&
                      (value.front() == '"' || value.front() == '\'');
  return quoted ? value.substr(1, value.size() - 2) : value;
}

void Classify(std::string_view text, Line& line) {
  const std::string_view trimmed =
      TrimLeftBlanks(text.substr(line.start, line.contentEnd - line.start));
  if (trimmed.empty() || trimmed.front() == ';') return;
  if (trimmed.front() == '[') {
    // A header that lost its ']' still names the section the user meant.
    const std::size_t close = trimmed.find(']');
    line.kind = Kind::Section;
    line.name = TrimBlanks(trimmed.substr(1, close == std::string_view::npos ? close : close - 1));
    return;
  }
  const std::size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) {
    line.kind = Kind::LoneName;
    line.name = TrimBlanks(trimmed);
    line.valueStart = line.contentEnd - trimmed.size() + line.name.size();
    return;
  }
  const std::string_view afterEquals = TrimLeftBlanks(trimmed.substr(equals + 1));
  line.kind = Kind::Key;
  line.name = TrimBlanks(trimmed.substr(0, equals));
  line.value = TrimBlanks(afterEquals);
  line.valueStart = line.contentEnd - afterEquals.size();
}

Line LineAt(std::string_view text, std::size_t start) {
  Line line;
  line.start = start;
  std::size_t end = start;
  while (end < text.size() && !IsLineEnd(text[end])) ++end;
  line.contentEnd = end;
  line.next = end == text.size() ? end : end + (text.compare(end, 2, kCrLf) == 0 ? 2 : 1);
  Classify(text, line);
  return line;
}

// Where the run of line ends at start stops. A file may hold a megabyte of
// empty lines, so they are counted a block at a time, in a loop without an
// early exit that the compiler turns into a few vector compares per block.
std::size_t PastLineEnds(std::string_view text, std::size_t start) {
  constexpr std::size_t kBlock = 16;
  while (text.size() - start >= kBlock) {
    std::size_t lineEnds = 0;
    for (std::size_t i = 0; i < kBlock; ++i) lineEnds += IsLineEnd(text[start + i]);
    if (lineEnds != kBlock) break;
    start += kBlock;
  }
  while (start < text.size() && IsLineEnd(text[start])) ++start;
  return start;
}

// Calls visit with each line that is not empty, in turn, until it returns
// false. Empty lines mean nothing and are passed over at once.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
  std::size_t start =
      text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
  for (;;) {
    start = PastLineEnds(text, start);
    if (start == text.size()) return;
    const Line line = LineAt(text, start);
    if (!visit(line)) return;
    start = line.next;
  }
}

// Follows lines to the value of a key in a section, as a read finds it.
class ValueSearch {
 public:
  ValueSearch(std::string_view section, std::string_view key)
      : section(TrimBlanks(section)), key(TrimBlanks(key)) {}

  // False once the value is found.
  bool Follow(const Line& line) {
    if (line.kind == Kind::Section) inSection = EqualIgnoringCase(line.name, section);
    if (inSection && line.kind == Kind::Key && EqualIgnoringCase(line.name, key))
      value = ValueAsRead(line.value);
    return !value;
  }

  std::optional<std::string_view> value;

 private:
  const std::string_view section;
  const std::string_view key;
  bool inSection = false;
};

// The line end that the file's first line has; CR LF where there is none.
std::string_view LineEndOf(std::string_view text) {
  const std::size_t end = text.find_first_of(kCrLf);
  if (end == std::string_view::npos || text.compare(end, 2, kCrLf) == 0) return kCrLf;
  return text[end] == '\r' ? "\r" : "\n";
}

bool EndsLine(std::string_view text) {
  return text.empty() || text == kByteOrderMark || IsLineEnd(text.back());
}

// Where one edit goes, gathered line by line.
class Target {
 public:
  explicit Target(const Edit& edit)
      : section(TrimBlanks(edit.section)), key(TrimBlanks(edit.key)) {}

  void Follow(const Line& line) {
    if (keyLine) return;
    if (line.kind == Kind::Section) {
      inSection = EqualIgnoringCase(line.name, section);
      inFirstSection = inSection && !sectionSeen;
      sectionSeen = sectionSeen || inSection;
      if (inFirstSection) insertAt = line.next;
      return;
    }
    if (!inSection || (line.kind != Kind::Key && line.kind != Kind::LoneName)) return;
    if (EqualIgnoringCase(line.name, key)) {
      if (line.kind == Kind::Key) keyLine = line;
      if (line.kind == Kind::LoneName && !loneName) loneName = line;
    }
    if (inFirstSection) insertAt = line.next;
  }

  bool Found() const { return keyLine.has_value(); }

  const std::string_view section;
  const std::string_view key;
  std::optional<Line> keyLine;   // the line a read finds
  std::optional<Line> loneName;  // else the first line naming the key alone
  bool sectionSeen = false;      // else: the section is there,
  std::size_t insertAt = 0;      // and a new key line goes here

 private:
  bool inSection = false;
  bool inFirstSection = false;
};

// Bytes from..to of the text give way to text; new lines need a line end
// before them where the line they follow has none.
struct Splice {
  std::size_t from = 0;
  std::size_t to = 0;
  std::string text;
  bool newLines = false;
};

// Missing sections with their new key lines, in the order the edits first
// name them.
class NewSections {
 public:
  void Add(std::string_view section, const std::string& keyLine) {
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const auto& g) { return EqualIgnoringCase(g.first, section); });
    if (group == groups.end()) group = groups.insert(groups.end(), {section, ""});
    group->second += keyLine;
  }

  std::string Text(std::string_view lineEnd) const {
    std::string text;
    for (const auto& [section, keyLines] : groups)
      text.append("[").append(section).append("]").append(lineEnd).append(keyLines);
    return text;
  }

 private:
  std::vector<std::pair<std::string_view, std::string>> groups;
};

// The splices that set every edit's value, in the order of the text.
std::vector<Splice> SplicesFor(std::string_view text, std::string_view lineEnd,
                               const std::vector<Edit>& edits, const std::vector<Target>& targets) {
  std::vector<Splice> splices;
  std::map<std::size_t, std::string> newKeyLines;
  NewSections newSections;
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const Target& target = targets[i];
    const std::string& value = edits[i].value;
    const std::string keyLine = std::string(target.key) + "=" + value;
    if (target.keyLine) {
      splices.push_back({target.keyLine->valueStart, target.keyLine->contentEnd, value});
    } else if (target.loneName) {
      splices.push_back({target.loneName->valueStart, target.loneName->contentEnd, "=" + value});
    } else if (target.sectionSeen) {
      // A lone CR right before an LF would make one line end of the two.
      const std::size_t at = target.insertAt;
      const bool beforeLf = at < text.size() && text[at] == '\n';
      newKeyLines[at].append(keyLine).append(lineEnd == "\r" && beforeLf ? kCrLf : lineEnd);
    } else {
      newSections.Add(target.section, keyLine + std::string(lineEnd));
    }
  }
  newKeyLines[text.size()] += newSections.Text(lineEnd);
  // Replacements were added first, so at an equal place they stay first.
  for (auto& [at, lines] : newKeyLines)
    if (!lines.empty()) splices.push_back({at, at, std::move(lines), true});
  std::stable_sort(splices.begin(), splices.end(),
                   [](const Splice& a, const Splice& b) { return a.from < b.from; });
  return splices;
}

std::string Applied(std::string_view text, std::string_view lineEnd,
                    const std::vector<Splice>& splices) {
  std::size_t added = 0;
  for (const Splice& splice : splices) added += splice.text.size() + lineEnd.size();
  std::string result;
  result.reserve(text.size() + added);
  std::size_t copied = 0;
  for (const Splice& splice : splices) {
    result.append(text.substr(copied, splice.from - copied));
    if (splice.newLines && !EndsLine(result)) result.append(lineEnd);
    result.append(splice.text);
    copied = splice.to;
  }
  result.append(text.substr(copied));
  return result;
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  return EqualIgnoringCase(TrimBlanks(a), TrimBlanks(b));
}

std::optional<std::string_view> FindValue(std::string_view text, std::string_view section,
                                          std::string_view key) {
  ValueSearch search(section, key);
  ForEachLine(text, [&](const Line& line) { return search.Follow(line); });
  return search.value;
}

KeyLines::KeyLines(std::string_view text) : text(text) {
  ForEachLine(text, [&](const Line& line) {
    if (line.kind == Kind::Section || line.kind == Kind::Key) starts.push_back(line.start);
    return true;
  });
}

std::optional<std::string_view> KeyLines::FindValue(std::string_view section,
                                                    std::string_view key) const {
  ValueSearch search(section, key);
  for (const std::size_t start : starts)
    if (!search.Follow(LineAt(text, start))) break;
  return search.value;
}

std::string_view ValueAsRead(std::string_view value) { return Unquoted(TrimBlanks(value)); }

bool CanWrite(std::string_view section, std::string_view key, std::string_view value) {
  const auto hasLineBreak = [](std::string_view text) {
    return text.find_first_of(kCrLf) != std::string_view::npos;
  };
  const std::string_view trimmedKey = TrimBlanks(key);
  const bool keyReadsAsOther =
      !trimmedKey.empty() && (trimmedKey.front() == '[' || trimmedKey.front() == ';');
  return !hasLineBreak(section) && !hasLineBreak(key) && !hasLineBreak(value) &&
         section.find(']') == std::string_view::npos && key.find('=') == std::string_view::npos &&
         !keyReadsAsOther;
}

std::string WithValues(std::string_view text, const std::vector<Edit>& edits) {
  std::vector<Target> targets(edits.begin(), edits.end());
  ForEachLine(text, [&](const Line& line) {
    bool allFound = true;
    for (Target& target : targets) {
      target.Follow(line);
      allFound = allFound && target.Found();
    }
    return !allFound;
  });
  const std::string_view lineEnd = LineEndOf(text);
  return Applied(text, lineEnd, SplicesFor(text, lineEnd, edits, targets));
}

}  // namespace initext
