#include "pins/RecordingFiles.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "platform/posix/FileUpdate.h"

namespace {

constexpr std::string_view kMarker = "Pinlatch recording, format 1";
constexpr std::string_view kClosing = "end of recording";
constexpr std::int64_t kNanosecondsPerSecond = 1000000000;

// The levels of all signal pins as bits, pin 1 in bit 0.
using Levels = std::uint32_t;

Levels LevelsOf(const PortRegisters& registers) {
  Levels levels = 0;
  const std::vector<Pin>& pins = SignalPins();
  for (std::size_t i = 0; i < pins.size(); ++i)
    if (PinLevel(pins[i], registers)) levels |= Levels{1} << i;
  return levels;
}

PortRegisters RegistersOf(Levels levels) {
  PortRegisters registers;
  const std::vector<Pin>& pins = SignalPins();
  for (std::size_t i = 0; i < pins.size(); ++i)
    registers = WithPinLevel(pins[i], registers, (levels >> i) & 1);
  return registers;
}

struct LevelEntry {
  std::int64_t time;
  Levels levels;
};

double FractionOf(std::size_t done, std::size_t all) {
  return static_cast<double>(done) / static_cast<double>(all);
}

// Hands take the first entry, then each entry that changes a pin's level,
// with the fraction of the recording passed; none is kept, so a file is
// made without a copy of the recording beside it. False when take stopped
// it.
template <typename Take>
bool ForEachPinChange(const Recording& recording, Take take) {
  const std::vector<RecordedChange>& changes = recording.changes;
  Levels last = 0;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const Levels levels = LevelsOf(changes[i].registers);
    if (i > 0 && levels == last) continue;
    last = levels;
    if (!take(LevelEntry{changes[i].time, levels}, FractionOf(i + 1, changes.size()))) return false;
  }
  return true;
}

// One printable character per pin, as VCD identifier codes are; letters, so
// no reader can take one for a keyword or a time.
char IdentifierOf(std::size_t pinIndex) { return static_cast<char>('A' + pinIndex); }

// Plain ASCII, whatever the locale.
bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string SafeName(std::string_view name) {
  std::string safe(name);
  for (char& c : safe)
    if (!IsNameCharacter(c)) c = '_';
  return safe;
}

// The port as the scope's name and in the comment: one word, never empty.
std::string PortName(const std::string& port) {
  return port.empty() ? std::string("port") : SafeName(port);
}

template <typename Number>
void AppendNumber(std::string& text, Number value) {
  char buffer[24];
  const auto result = std::to_chars(std::begin(buffer), std::end(buffer), value);
  text.append(buffer, result.ptr);
}

void AppendLine(std::string& text, std::string_view key, std::string_view value) {
  text.append("  ").append(key).append(" ").append(value).append("\n");
}

template <typename Number>
void AppendNumberLine(std::string& text, std::string_view key, Number value) {
  text.append("  ").append(key).append(" ");
  AppendNumber(text, value);
  text.append("\n");
}

void AppendHeaderComment(std::string& text, const Recording& recording, std::int64_t start,
                         std::size_t entryCount) {
  text.append("$comment\n  ").append(kMarker).append("\n");
  text.append("  times in ns from the first entry; the trigger, the end and the figures:\n");
  AppendLine(text, "port", PortName(recording.port));
  AppendNumberLine(text, "trigger", -start);
  AppendNumberLine(text, "end", recording.end - start);
  AppendNumberLine(text, "first-read", recording.firstRead - start);
  AppendLine(text, "data-pins", recording.dataPinsAreInputs ? "inputs" : "outputs");
  AppendNumberLine(text, "reads", recording.reads);
  AppendNumberLine(text, "longest-gap", recording.longestGap);
  AppendLine(text, "memory-bound", recording.stoppedAtMemoryBound ? "yes" : "no");
  AppendNumberLine(text, "changes", entryCount);
  text.append("$end\n");
}

void AppendDefinitions(std::string& text, const std::string& port) {
  text.append("$version Pinlatch $end\n$timescale 1 ns $end\n");
  text.append("$scope module ").append(PortName(port)).append(" $end\n");
  const std::vector<Pin>& pins = SignalPins();
  for (std::size_t i = 0; i < pins.size(); ++i) {
    text.append("$var wire 1 ").append(1, IdentifierOf(i)).append(" ");
    text.append(PinSignalName(pins[i])).append(" $end\n");
  }
  text.append("$upscope $end\n$enddefinitions $end\n");
}

void AppendValues(std::string& text, Levels levels, Levels which) {
  for (std::size_t i = 0; i < SignalPins().size(); ++i) {
    if (!((which >> i) & 1)) continue;
    text.append(1, (levels >> i) & 1 ? '1' : '0').append(1, IdentifierOf(i)).append("\n");
  }
}

void AppendTime(std::string& text, std::int64_t time) {
  text.append("#");
  AppendNumber(text, time);
  text.append("\n");
}

constexpr Levels kAllPins = (Levels{1} << 17) - 1;

// Where a file's text goes as it is made, with the fraction of the recording
// made so far: a save writes each chunk out and clears it, so a recording at
// its bound (a 200 MB CSV) never stands in memory as a whole file beside
// itself; the text functions keep it all. False stops the making.
using TextDrain = std::function<bool(std::string& text, double fractionDone)>;
constexpr std::size_t kChunk = 1 << 20;

bool AppendChanges(std::string& text, const TextDrain& drain, const Recording& recording,
                   std::int64_t start) {
  std::optional<LevelEntry> last;
  const bool made = ForEachPinChange(recording, [&](const LevelEntry& entry, double done) {
    if (last) {
      AppendTime(text, entry.time - start);
      AppendValues(text, entry.levels, entry.levels ^ last->levels);
    } else {
      text.append("#0\n$dumpvars\n");
      AppendValues(text, entry.levels, kAllPins);
      text.append("$end\n");
    }
    last = entry;
    return text.size() < kChunk || drain(text, done);
  });
  // Viewers show a file up to its last time: this one is the recording's end.
  if (made && last && recording.end > last->time) AppendTime(text, recording.end - start);
  return made;
}

// "-0.000005000": nanoseconds as seconds, exactly.
void AppendSeconds(std::string& text, std::int64_t nanoseconds) {
  const bool negative = nanoseconds < 0;
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(nanoseconds)
                                           : static_cast<std::uint64_t>(nanoseconds);
  if (negative) text.append("-");
  AppendNumber(text, magnitude / kNanosecondsPerSecond);
  std::string fraction;
  AppendNumber(fraction, magnitude % kNanosecondsPerSecond);
  text.append(".").append(9 - fraction.size(), '0').append(fraction);
}

// Each maker hands its text to the drain a chunk at a time, the last with
// the fraction 1; false when the drain stopped it.
using TextMaker = bool (*)(const Recording&, const TextDrain&);

bool MakeVcd(const Recording& recording, const TextDrain& drain) {
  std::size_t entryCount = 0;
  ForEachPinChange(recording, [&entryCount](const LevelEntry&, double) {
    ++entryCount;
    return true;
  });
  const std::int64_t start = recording.changes.empty() ? 0 : recording.changes.front().time;
  std::string text;
  AppendHeaderComment(text, recording, start, entryCount);
  AppendDefinitions(text, recording.port);
  if (!AppendChanges(text, drain, recording, start)) return false;
  text.append("$comment ").append(kClosing).append(" $end\n");
  return drain(text, 1);
}

bool MakeCsv(const Recording& recording, const TextDrain& drain) {
  std::string text = "time_s";
  for (const Pin& pin : SignalPins()) text.append(",").append(PinSignalName(pin));
  text.append("\n");
  const bool made = ForEachPinChange(recording, [&](const LevelEntry& entry, double done) {
    AppendSeconds(text, entry.time);
    for (std::size_t i = 0; i < SignalPins().size(); ++i)
      text.append((entry.levels >> i) & 1 ? ",1" : ",0");
    text.append("\n");
    return text.size() < kChunk || drain(text, done);
  });
  return made && drain(text, 1);
}

std::string WholeText(TextMaker make, const Recording& recording) {
  std::string whole;
  make(recording, [&whole](std::string& text, double) {
    whole.append(text);
    text.clear();
    return true;
  });
  return whole;
}

// ---- Reading back ----

// The refusal of a file that Pinlatch did not write.
QString ForeignFileText() {
  return QStringLiteral(
      "This file is not a recording saved by Pinlatch. Only VCD files that Pinlatch saved can be "
      "opened; other files are not read, so that nothing is shown wrongly.");
}

// The whitespace-separated words of a VCD, with the line each starts on.
class Words {
 public:
  explicit Words(std::string_view text) : text(text) {}

  // The next word, or an empty one at the end of the text.
  std::string_view Next() {
    while (position < text.size() && IsBlank(text[position])) {
      if (text[position] == '\n') ++line;
      ++position;
    }
    const std::size_t begin = position;
    while (position < text.size() && !IsBlank(text[position])) ++position;
    return text.substr(begin, position - begin);
  }
  int Line() const { return line; }
  std::size_t Size() const { return text.size(); }

 private:
  static bool IsBlank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

  std::string_view text;
  std::size_t position = 0;
  int line = 1;
};

template <typename Number>
bool ParseNumber(std::string_view word, Number& value) {
  const auto result = std::from_chars(word.data(), word.data() + word.size(), value);
  return result.ec == std::errc() && result.ptr == word.data() + word.size() && !word.empty();
}

// What the opening comment says beyond the recording's own fields: the
// trigger's time in the file, and how many entries follow.
struct Header {
  std::int64_t trigger = 0;
  std::uint64_t changes = 0;
};

class VcdParser {
 public:
  explicit VcdParser(std::string_view text) : words(text) {}

  QString Parse(Recording& recording) {
    if (!IsPinlatchFile()) return ForeignFileText();
    Header header;
    Recording parsed;
    if (!ReadHeader(header, parsed) || !ReadDefinitions() || !ReadChanges(header, parsed.changes))
      return QStringLiteral("The recording in this file is damaged: line %1, %2.")
          .arg(failureLine)
          .arg(failure);
    recording = std::move(parsed);
    return QString();
  }

 private:
  bool IsPinlatchFile() {
    if (words.Next() != "$comment") return false;
    Words marker(kMarker);
    for (std::string_view expected = marker.Next(); !expected.empty(); expected = marker.Next())
      if (words.Next() != expected) return false;
    return true;
  }

  bool Fail(const QString& what) {
    failure = what;
    failureLine = words.Line();
    return false;
  }

  bool Expect(std::string_view sequence) {
    Words expected(sequence);
    for (std::string_view word = expected.Next(); !word.empty(); word = expected.Next())
      if (words.Next() != word)
        return Fail(
            QStringLiteral("\"%1\" expected").arg(QString::fromLatin1(word.data(), word.size())));
    return true;
  }

  // The key and value lines of the opening comment, up to its $end.
  bool ReadHeader(Header& header, Recording& parsed) {
    // The line that explains the times to a reader of the file.
    if (!Expect("times in ns from the first entry; the trigger, the end and the figures:"))
      return false;
    std::map<std::string_view, std::string_view> values;
    for (std::string_view key = words.Next(); key != "$end"; key = words.Next()) {
      if (key.empty()) return Fail(QStringLiteral("the file ends in its first comment"));
      values[key] = words.Next();
    }
    parsed.port = std::string(values["port"]);
    const std::string_view dataPins = values["data-pins"];
    const std::string_view memoryBound = values["memory-bound"];
    parsed.dataPinsAreInputs = dataPins == "inputs";
    parsed.stoppedAtMemoryBound = memoryBound == "yes";
    const bool portNamed = !parsed.port.empty() &&
                           std::all_of(parsed.port.begin(), parsed.port.end(), IsNameCharacter);
    std::int64_t end = 0;
    if (!portNamed || (dataPins != "inputs" && dataPins != "outputs") ||
        (memoryBound != "yes" && memoryBound != "no") ||
        !ParseNumber(values["trigger"], header.trigger) || !ParseNumber(values["end"], end) ||
        !ParseNumber(values["reads"], parsed.reads) ||
        !ParseNumber(values["longest-gap"], parsed.longestGap) ||
        !ParseNumber(values["changes"], header.changes))
      return Fail(QStringLiteral("the recording's port, trigger, end or figures are missing"));
    if (__builtin_sub_overflow(end, header.trigger, &parsed.end))
      return Fail(QStringLiteral("a time out of range"));
    // Files saved before it was kept do not say when the reads began: no span
    // to give a rate over, as a recording of one read.
    parsed.firstRead = parsed.end;
    if (values.count("first-read")) {
      std::int64_t firstRead = 0;
      if (!ParseNumber(values["first-read"], firstRead) ||
          __builtin_sub_overflow(firstRead, header.trigger, &parsed.firstRead) ||
          parsed.firstRead > parsed.end)
        return Fail(QStringLiteral("the first read is not a time within the recording"));
    }
    return true;
  }

  bool ReadDefinitions() {
    if (!Expect("$version Pinlatch $end $timescale 1 ns $end $scope module")) return false;
    words.Next();  // the port's name, already known from the comment
    if (!Expect("$end")) return false;
    const std::vector<Pin>& pins = SignalPins();
    for (std::size_t i = 0; i < pins.size(); ++i) {
      if (!Expect("$var wire 1")) return false;
      const std::string_view id = words.Next();
      if (id.size() != 1 || identifiers.count(id[0]))
        return Fail(QStringLiteral("a pin without an identifier of its own"));
      identifiers[id[0]] = i;
      if (words.Next() != PinSignalName(pins[i]))
        return Fail(QStringLiteral("pin %1 expected").arg(pins[i].number));
      if (!Expect("$end")) return false;
    }
    return Expect("$upscope $end $enddefinitions $end");
  }

  // "1A": one pin's new level.
  // After the first levels, each pin given at a time must change there: the
  // file holds changes only.
  bool ApplyValue(std::string_view word, Levels& levels, Levels& given, bool first) {
    const auto pin = word.size() == 2 ? identifiers.find(word[1]) : identifiers.end();
    if (pin == identifiers.end() || (word[0] != '0' && word[0] != '1'))
      return Fail(QStringLiteral("a level of a known pin expected"));
    const Levels bit = Levels{1} << pin->second;
    const Levels changed = word[0] == '1' ? levels | bit : levels & ~bit;
    if ((given & bit) || (!first && changed == levels))
      return Fail(QStringLiteral("a pin given twice or without a change"));
    levels = changed;
    given |= bit;
    return true;
  }

  bool ReadInitialLevels(Levels& levels) {
    if (!Expect("#0 $dumpvars")) return false;
    Levels given = 0;
    for (std::string_view word = words.Next(); word != "$end"; word = words.Next())
      if (!ApplyValue(word, levels, given, true)) return false;
    if (given != kAllPins) return Fail(QStringLiteral("the first levels of every pin expected"));
    return true;
  }

  bool ReadTime(std::string_view word, std::int64_t previous, std::int64_t& time) {
    if (!ParseNumber(word.substr(1), time) || time <= previous)
      return Fail(QStringLiteral("times must rise"));
    return true;
  }

  bool AddChange(std::vector<RecordedChange>& changes, const Header& header, std::int64_t time,
                 Levels levels) {
    std::int64_t fromTrigger = 0;
    if (__builtin_sub_overflow(time, header.trigger, &fromTrigger))
      return Fail(QStringLiteral("a time out of range"));
    changes.push_back({fromTrigger, RegistersOf(levels)});
    return true;
  }

  // The value changes after the definitions, up to the closing comment.
  bool ReadChanges(const Header& header, std::vector<RecordedChange>& changes) {
    // Each change takes at least four characters: a count beyond that is not believed.
    changes.reserve(std::min<std::uint64_t>(header.changes, words.Size() / 4));
    Levels levels = 0;
    if (header.changes > 0 && !(ReadInitialLevels(levels) && AddChange(changes, header, 0, levels)))
      return false;
    std::int64_t time = 0;
    Levels given = 0;  // the pins given at time
    for (std::string_view word = words.Next(); word != "$comment"; word = words.Next()) {
      if (word.empty()) return Fail(QStringLiteral("the file ends before the recording does"));
      if (word[0] != '#') {
        if (time == 0) return Fail(QStringLiteral("a time expected"));
        if (!ApplyValue(word, levels, given, false)) return false;
        continue;
      }
      if (given && !AddChange(changes, header, time, levels)) return false;
      if (!ReadTime(word, time, time)) return false;
      given = 0;
    }
    if (given && !AddChange(changes, header, time, levels)) return false;
    if (!Expect(kClosing) || !Expect("$end")) return false;
    if (!words.Next().empty()) return Fail(QStringLiteral("nothing expected after the end"));
    if (changes.size() != header.changes)
      return Fail(QStringLiteral("the changes do not add up to the recording"));
    return true;
  }

  Words words;
  std::map<char, std::size_t> identifiers;  // pin index of each identifier code
  QString failure;
  int failureLine = 0;
};

// The errno value of a failed Qt file call, or EIO when the call left none.
int LastErrno() { return errno != 0 ? errno : EIO; }

// The file is replaced only by the commit, after the last chunk: a failed
// or stopped save leaves it as it was.
int SaveMade(const QString& path, TextMaker make, const Recording& recording,
             const SaveProgress& progress) {
  fileupdate::Update update;
  if (const int error = fileupdate::Begin(QFile::encodeName(path).toStdString(), update))
    return error;
  return fileupdate::Commit(update, [&](const fileupdate::Sink& sink) {
    int error = 0;
    make(recording, [&](std::string& text, double fractionDone) {
      error = sink(text);
      text.clear();
      if (!error && progress && !progress(fractionDone)) error = ECANCELED;
      return error == 0;
    });
    return error;
  });
}

// Reads a regular file whole; a folder or a device is refused before it is
// opened, so no read waits on a pipe.
int ReadWhole(const QString& path, QByteArray& content) {
  const QFileInfo info(path);
  if (info.exists() && !info.isFile()) return info.isDir() ? EISDIR : EINVAL;
  QFile file(path);
  errno = 0;
  if (!file.open(QIODevice::ReadOnly)) return LastErrno();
  errno = 0;
  content = file.readAll();
  return file.error() == QFileDevice::NoError ? 0 : LastErrno();
}

}  // namespace

std::string PinSignalName(const Pin& pin) {
  return "pin" + std::to_string(pin.number) + "_" + SafeName(pin.name);
}

std::string VcdText(const Recording& recording) { return WholeText(MakeVcd, recording); }

std::string CsvText(const Recording& recording) { return WholeText(MakeCsv, recording); }

QString ParseVcd(std::string_view text, Recording& recording) {
  return VcdParser(text).Parse(recording);
}

int SaveVcd(const QString& path, const Recording& recording, const SaveProgress& progress) {
  return SaveMade(path, MakeVcd, recording, progress);
}

int SaveCsv(const QString& path, const Recording& recording, const SaveProgress& progress) {
  return SaveMade(path, MakeCsv, recording, progress);
}

OpenResult OpenVcd(const QString& path, Recording& recording) {
  QByteArray content;
  OpenResult result;
  result.systemError = ReadWhole(path, content);
  if (result.systemError == 0)
    result.refusal = ParseVcd(
        std::string_view(content.constData(), static_cast<std::size_t>(content.size())), recording);
  return result;
}
