#include "pins/RecordingFiles.h"

#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <functional>

#include "pins/VcdFormat.h"

namespace {

using vcdformat::AllPins;
using vcdformat::IdentifierOf;
using vcdformat::Levels;
using vcdformat::LevelsOf;
using vcdformat::SafeName;

constexpr std::int64_t kNanosecondsPerSecond = 1000000000;

struct LevelEntry {
  std::int64_t time;
  Levels levels;
};

// The first entry, then each entry that changes a pin's level; entries that
// share a time become one, the later levels holding from then on, since a
// file's times rise strictly.
std::vector<LevelEntry> PinChanges(const Recording& recording) {
  std::vector<LevelEntry> entries;
  for (const RecordedChange& change : recording.changes) {
    const Levels levels = LevelsOf(change.registers);
    if (!entries.empty() && entries.back().time == change.time) {
      entries.back().levels = levels;
      if (entries.size() > 1 && entries[entries.size() - 2].levels == levels) entries.pop_back();
    } else if (entries.empty() || entries.back().levels != levels) {
      entries.push_back({change.time, levels});
    }
  }
  return entries;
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
  text.append("$comment\n  ").append(vcdformat::kMarker).append("\n");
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

// Where a file's text goes as it is made, with how much of it is done: a
// save writes each chunk out and clears it, so a recording at its bound (a
// 200 MB CSV) never stands in memory as a whole file beside itself; the text
// functions keep it all. False stops the making.
using TextDrain = std::function<bool(std::string& text, double done)>;
constexpr std::size_t kChunk = 1 << 20;

// The part of the entries done, for a drain.
double Done(std::size_t index, const std::vector<LevelEntry>& entries) {
  return static_cast<double>(index) / static_cast<double>(entries.size());
}

bool AppendChanges(std::string& text, const TextDrain& drain,
                   const std::vector<LevelEntry>& entries, std::int64_t start, std::int64_t end) {
  if (entries.empty()) return true;
  text.append("#0\n$dumpvars\n");
  AppendValues(text, entries.front().levels, AllPins());
  text.append("$end\n");
  for (std::size_t i = 1; i < entries.size(); ++i) {
    AppendTime(text, entries[i].time - start);
    AppendValues(text, entries[i].levels, entries[i].levels ^ entries[i - 1].levels);
    if (text.size() >= kChunk && !drain(text, Done(i, entries))) return false;
  }
  // Viewers show a file up to its last time: this one is the recording's end.
  if (end > entries.back().time) AppendTime(text, end - start);
  return true;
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

void MakeVcd(const Recording& recording, const TextDrain& drain) {
  const std::vector<LevelEntry> entries = PinChanges(recording);
  const std::int64_t start = entries.empty() ? 0 : entries.front().time;
  std::string text;
  AppendHeaderComment(text, recording, start, entries.size());
  AppendDefinitions(text, recording.port);
  if (!AppendChanges(text, drain, entries, start, recording.end)) return;
  text.append("$comment ").append(vcdformat::kClosing).append(" $end\n");
  drain(text, 1);
}

void MakeCsv(const Recording& recording, const TextDrain& drain) {
  std::string text = "time_s";
  for (const Pin& pin : SignalPins()) text.append(",").append(PinSignalName(pin));
  text.append("\n");
  const std::vector<LevelEntry> entries = PinChanges(recording);
  for (std::size_t e = 0; e < entries.size(); ++e) {
    AppendSeconds(text, entries[e].time);
    for (std::size_t i = 0; i < SignalPins().size(); ++i)
      text.append((entries[e].levels >> i) & 1 ? ",1" : ",0");
    text.append("\n");
    if (text.size() >= kChunk && !drain(text, Done(e, entries))) return;
  }
  drain(text, 1);
}

std::string WholeText(void (*make)(const Recording&, const TextDrain&),
                      const Recording& recording) {
  std::string whole;
  make(recording, [&whole](std::string& text, double) {
    whole.append(text);
    text.clear();
    return true;
  });
  return whole;
}

// The errno value of a failed Qt file call, or EIO when the call left none.
int LastErrno() { return errno != 0 ? errno : EIO; }

// The file is replaced only by its commit: a failed write leaves it as it was.
int SaveMade(const QString& path, void (*make)(const Recording&, const TextDrain&),
             const Recording& recording, const FileProgress& progress) {
  if (QFileInfo(path).isDir()) return EISDIR;  // which QSaveFile reports without an errno
  QSaveFile file(path);
  errno = 0;
  if (!file.open(QIODevice::WriteOnly)) return LastErrno();
  int error = 0;
  make(recording, [&](std::string& text, double done) {
    errno = 0;
    if (file.write(text.data(), static_cast<qint64>(text.size())) !=
        static_cast<qint64>(text.size()))
      error = LastErrno();
    else if (progress && !progress(done))
      error = ECANCELED;
    text.clear();
    return error == 0;
  });
  if (error) return error;
  errno = 0;
  return file.commit() ? 0 : LastErrno();
}

}  // namespace

std::string PinSignalName(const Pin& pin) {
  return "pin" + std::to_string(pin.number) + "_" + SafeName(pin.name);
}

std::string VcdText(const Recording& recording) { return WholeText(MakeVcd, recording); }

std::string CsvText(const Recording& recording) { return WholeText(MakeCsv, recording); }

int SaveVcd(const QString& path, const Recording& recording, const FileProgress& progress) {
  return SaveMade(path, MakeVcd, recording, progress);
}

int SaveCsv(const QString& path, const Recording& recording, const FileProgress& progress) {
  return SaveMade(path, MakeCsv, recording, progress);
}
