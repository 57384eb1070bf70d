#include "pins/RecordingFiles.h"

#include <QFile>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <functional>
#include <optional>

#include "pins/VcdFormat.h"
#include "platform/posix/FileUpdate.h"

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

double FractionOf(std::size_t done, std::size_t all) {
  return static_cast<double>(done) / static_cast<double>(all);
}

// Hands take the first entry, then each entry that changes a pin's level,
// with the fraction of the recording passed; none is kept, so a file is
// made without a copy of the recording beside it. Entries that share a time
// are handed as one, with the later one's levels, since a file's times rise
// strictly. False when take stopped it.
template <typename Take>
bool ForEachPinChange(const Recording& recording, Take take) {
  const std::vector<RecordedChange>& changes = recording.changes;
  std::optional<LevelEntry> pending, handed;
  const auto hand = [&](std::size_t done) {
    if (handed && handed->levels == pending->levels) return true;
    handed = pending;
    return take(*pending, FractionOf(done, changes.size()));
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const LevelEntry entry{changes[i].time, LevelsOf(changes[i].registers)};
    if (pending && pending->time == entry.time) {
      pending->levels = entry.levels;
      continue;
    }
    if (pending && !hand(i)) return false;
    pending = entry;
  }
  return !pending || hand(changes.size());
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
  // A recording whose reads have no span to give a rate over says nothing of
  // its first read, as the files from before it was kept, so that it reads
  // back as it was.
  if (recording.firstRead != recording.end)
    AppendNumberLine(text, "first-read", recording.firstRead - start);
  AppendLine(text, "data-pins", recording.dataPinsAreInputs ? "inputs" : "outputs");
  AppendNumberLine(text, "reads", recording.reads);
  // Only a recording without reads says so, so that the files of those with
  // reads stay as they were.
  if (!recording.hasReadFigures) AppendLine(text, "read-figures", "none");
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

bool AppendChanges(std::string& text, const TextDrain& drain, const Recording& recording,
                   std::int64_t start) {
  std::optional<LevelEntry> last;
  const bool made = ForEachPinChange(recording, [&](const LevelEntry& entry, double done) {
    if (last) {
      AppendTime(text, entry.time - start);
      AppendValues(text, entry.levels, entry.levels ^ last->levels);
    } else {
      text.append("#0\n$dumpvars\n");
      AppendValues(text, entry.levels, AllPins());
      text.append("$end\n");
    }
    last = entry;
    return text.size() < TextChunk || drain(text, done);
  });
  // Viewers show a file up to its last time: this one is the recording's end.
  if (made && last && recording.end > last->time) AppendTime(text, recording.end - start);
  return made;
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
  std::string text = ChunkText();
  AppendHeaderComment(text, recording, start, entryCount);
  AppendDefinitions(text, recording.port);
  if (!AppendChanges(text, drain, recording, start)) return false;
  text.append("$comment ").append(vcdformat::kClosing).append(" $end\n");
  return drain(text, 1);
}

bool MakeCsv(const Recording& recording, const TextDrain& drain) {
  std::string text = ChunkText();
  text.append("time_s");
  for (const Pin& pin : SignalPins()) text.append(",").append(PinSignalName(pin));
  text.append("\n");
  const bool made = ForEachPinChange(recording, [&](const LevelEntry& entry, double done) {
    AppendSeconds(text, entry.time);
    for (std::size_t i = 0; i < SignalPins().size(); ++i)
      text.append((entry.levels >> i) & 1 ? ",1" : ",0");
    text.append("\n");
    return text.size() < TextChunk || drain(text, done);
  });
  return made && drain(text, 1);
}

int SaveMade(const QString& path, TextMaker make, const Recording& recording,
             const FileProgress& progress) {
  return SaveText(
      path, [&](const TextDrain& drain) { return make(recording, drain); }, progress);
}

}  // namespace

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

// The file is replaced only by the commit, after the last chunk: a failed
// or stopped save leaves it as it was.
int SaveText(const QString& path, const std::function<bool(const TextDrain&)>& make,
             const FileProgress& progress) {
  fileupdate::Update update;
  if (const int error = fileupdate::Begin(QFile::encodeName(path).toStdString(), update))
    return error;
  return fileupdate::Commit(update, [&](const fileupdate::Sink& sink) {
    int error = 0;
    make([&](std::string& text, double fractionDone) {
      error = sink(text);
      text.clear();
      if (!error && progress && !progress(fractionDone)) error = ECANCELED;
      return error == 0;
    });
    return error;
  });
}

std::string PinSignalName(const Pin& pin) {
  return "pin" + std::to_string(pin.number) + "_" + SafeName(pin.name);
}

std::string ChunkText() {
  std::string text;
  text.reserve(TextChunk + 4096);  // every line is far shorter than the spare room
  return text;
}

std::string WholeText(const std::function<bool(const TextDrain&)>& make) {
  std::string whole;
  make([&whole](std::string& text, double) {
    whole.append(text);
    text.clear();
    return true;
  });
  return whole;
}

std::string VcdText(const Recording& recording) {
  return WholeText([&](const TextDrain& drain) { return MakeVcd(recording, drain); });
}

std::string CsvText(const Recording& recording) {
  return WholeText([&](const TextDrain& drain) { return MakeCsv(recording, drain); });
}

int SaveVcd(const QString& path, const Recording& recording, const FileProgress& progress) {
  return SaveMade(path, MakeVcd, recording, progress);
}

int SaveCsv(const QString& path, const Recording& recording, const FileProgress& progress) {
  return SaveMade(path, MakeCsv, recording, progress);
}
