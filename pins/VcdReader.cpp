// Reading back the VCD files Pinlatch saved, a piece at a time: a file is
// never held whole, a file bigger than any recording is refused before it is
// read, an opening comment past one of its bounds is refused where it passes
// it, and a recording's figures are checked for sense once it is read.
//
// So an open holds at most the recording it builds, 16 bytes a change for at
// most one change in 6 bytes of the file, one piece of the file and a
// comment of a few KiB: within 2.7 times the file's size plus 1.1 MiB.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
#include <map>
#include <utility>

#include "pins/ForeignVcd.h"
#include "pins/Recorder.h"
#include "pins/RecordingFiles.h"
#include "pins/VcdFormat.h"
#include "pins/VcdWords.h"

namespace {

using vcdformat::Levels;

static_assert(std::max(vcdformat::kCommentKeyLength, vcdformat::kCommentValueLength) <
                  kLongestVcdWord,
              "a key or value cut as a word still shows that it is too long");
constexpr std::size_t kPiece = 1 << 20;

// The refusal of a file that Pinlatch did not write.
QString ForeignFileText() {
  return QStringLiteral(
      "This file is not a recording saved by Pinlatch. Only VCD files that Pinlatch saved can be "
      "opened; other files are not read, so that nothing is shown wrongly.");
}

QString TooManyChangesText(std::uint64_t changes) {
  return QStringLiteral(
             "This recording has %1 changes, more than the %2 that Pinlatch keeps in one "
             "recording, so it is not opened.")
      .arg(changes)
      .arg(RecordingChangeBound);
}

// What the opening comment says beyond the recording's own fields: the
// trigger's time in the file, how many entries follow, and whether it said
// when the reads began.
struct Header {
  std::int64_t trigger = 0;
  std::uint64_t changes = 0;
  bool hasFirstRead = false;
};

class VcdParser {
 public:
  // size: the text's length, which no believable count of entries exceeds.
  VcdParser(TextSource source, std::uint64_t size) : words(std::move(source)), size(size) {}

  QString Parse(Recording& recording) {
    // One byte past the bound shows a comment that goes on.
    words.EndAfter(vcdformat::kCommentBytes + 1);
    if (!IsPinlatchFile()) {
      foreign = true;
      return ForeignFileText();
    }
    Header header;
    Recording parsed;
    if (!ReadHeader(header, parsed)) return passedBound.isEmpty() ? DamagedText() : PastBoundText();
    words.ShowAll();
    if (header.changes > RecordingChangeBound) return TooManyChangesText(header.changes);
    if (!ReadDefinitions() || !ReadChanges(header, parsed.changes) || !MakesSense(header, parsed))
      return DamagedText();
    recording = std::move(parsed);
    return QString();
  }
  // Parse found no file of Pinlatch's: another program's file, maybe.
  bool Foreign() const { return foreign; }

 private:
  QString DamagedText() const {
    return QStringLiteral("The recording in this file is damaged: line %1, %2.")
        .arg(failureLine)
        .arg(failure);
  }

  QString PastBoundText() const {
    return QStringLiteral(
               "The opening comment of this file goes past the bound of %1 at line %2, which "
               "every recording that Pinlatch saves keeps within, so it is not opened.")
        .arg(passedBound)
        .arg(failureLine);
  }

  bool IsPinlatchFile() {
    if (words.Next() != "$comment") return false;
    VcdWords marker([text = vcdformat::kMarker]() mutable { return std::exchange(text, {}); });
    for (std::string_view expected = marker.Next(); !expected.empty(); expected = marker.Next())
      if (words.Next() != expected) return false;
    return true;
  }

  bool Fail(const QString& what) {
    failure = what;
    failureLine = words.Line();
    return false;
  }

  bool PassBound(const QString& bound) {
    passedBound = bound;
    failureLine = words.Line();
    return false;
  }

  // Whether the opening comment keeps its bounds up to the word just read,
  // which may be no longer than longest. The word is cut where the comment
  // passes its bytes, so the bound it gives is the first one passed.
  bool WithinComment(std::string_view word, std::size_t longest, const char* what) {
    if (word.size() > longest)
      return PassBound(QStringLiteral("%1 characters in %2").arg(longest).arg(what));
    if (words.Offset() > vcdformat::kCommentBytes)
      return PassBound(QStringLiteral("%1 bytes").arg(vcdformat::kCommentBytes));
    return true;
  }

  bool Expect(std::string_view sequence) {
    VcdWords expected([sequence]() mutable { return std::exchange(sequence, {}); });
    for (std::string_view word = expected.Next(); !word.empty(); word = expected.Next())
      if (words.Next() != word)
        return Fail(
            QStringLiteral("\"%1\" expected").arg(QString::fromLatin1(word.data(), word.size())));
    return true;
  }

  // The key and value lines of the opening comment, up to its $end; the
  // comment is refused where it passes one of its bounds.
  bool ReadHeader(Header& header, Recording& parsed) {
    // The line that explains the times to a reader of the file.
    if (!Expect("times in ns from the first entry; the trigger, the end and the figures:"))
      return false;
    std::map<std::string, std::string, std::less<>> values;
    for (;;) {
      const std::string key(words.Next());
      if (!WithinComment(key, vcdformat::kCommentKeyLength, "a key")) return false;
      if (key == "$end") break;
      if (key.empty()) return Fail(QStringLiteral("the file ends in its first comment"));
      if (values.size() == vcdformat::kCommentKeys)
        return PassBound(QStringLiteral("%1 keys").arg(vcdformat::kCommentKeys));
      const std::string_view value = words.Next();
      if (!WithinComment(value, vcdformat::kCommentValueLength, "a value")) return false;
      if (!values.emplace(key, value).second) return Fail(QStringLiteral("a key given twice"));
    }
    parsed.port = values["port"];
    const std::string& dataPins = values["data-pins"];
    const std::string& memoryBound = values["memory-bound"];
    parsed.dataPinsAreInputs = dataPins == "inputs";
    parsed.stoppedAtMemoryBound = memoryBound == "yes";
    parsed.hasReadFigures = values["read-figures"] != "none";
    const bool portNamed =
        !parsed.port.empty() &&
        std::all_of(parsed.port.begin(), parsed.port.end(), vcdformat::IsNameCharacter);
    std::int64_t end = 0;
    if (!portNamed || (dataPins != "inputs" && dataPins != "outputs") ||
        (memoryBound != "yes" && memoryBound != "no") ||
        !ParseVcdNumber(values["trigger"], header.trigger) || !ParseVcdNumber(values["end"], end) ||
        !ParseVcdNumber(values["reads"], parsed.reads) ||
        !ParseVcdNumber(values["longest-gap"], parsed.longestGap) ||
        !ParseVcdNumber(values["changes"], header.changes))
      return Fail(QStringLiteral("the recording's port, trigger, end or figures are missing"));
    if (__builtin_sub_overflow(end, header.trigger, &parsed.end))
      return Fail(QStringLiteral("a time out of range"));
    // Files saved before it was kept do not say when the reads began: no span
    // to give a rate over, as a recording of one read.
    parsed.firstRead = parsed.end;
    header.hasFirstRead = values.count("first-read") > 0;
    if (header.hasFirstRead) {
      std::int64_t firstRead = 0;
      if (!ParseVcdNumber(values["first-read"], firstRead) ||
          __builtin_sub_overflow(firstRead, header.trigger, &parsed.firstRead))
        return Fail(QStringLiteral("the first read is not a time"));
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
    if (given != vcdformat::AllPins())
      return Fail(QStringLiteral("the first levels of every pin expected"));
    return true;
  }

  // A file holds one entry per time: its times rise strictly.
  bool ReadTime(std::string_view word, std::int64_t previous, std::int64_t& time) {
    if (!ParseVcdNumber(word.substr(1), time))
      return Fail(QStringLiteral("a time that is not a whole number"));
    if (time <= previous) return Fail(QStringLiteral("a time that does not come after the last"));
    return true;
  }

  bool AddChange(std::vector<RecordedChange>& changes, const Header& header, std::int64_t time,
                 Levels levels) {
    if (changes.size() == header.changes)
      return Fail(QStringLiteral("more changes than the recording says"));
    std::int64_t fromTrigger = 0;
    if (__builtin_sub_overflow(time, header.trigger, &fromTrigger))
      return Fail(QStringLiteral("a time out of range"));
    changes.push_back({fromTrigger, vcdformat::RegistersOf(levels)});
    return true;
  }

  // The value changes after the definitions, up to the closing comment.
  bool ReadChanges(const Header& header, std::vector<RecordedChange>& changes) {
    // Each change takes at least six characters, a time and a level with a
    // blank after each: a count beyond that is not believed.
    changes.reserve(std::min<std::uint64_t>(header.changes, size / 6));
    Levels levels = 0;
    if (header.changes > 0 && !(ReadInitialLevels(levels) && AddChange(changes, header, 0, levels)))
      return false;
    std::int64_t time = 0;
    Levels given = 0;  // the pins given at time
    for (std::string_view word = words.Next(); word != "$comment"; word = words.Next()) {
      if (word.empty())
        return Fail(
            QStringLiteral(
                "the file ends without its closing comment \"$comment %1 $end\", so it may have "
                "been cut short")
                .arg(QString::fromLatin1(vcdformat::kClosing.data(),
                                         static_cast<int>(vcdformat::kClosing.size()))));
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
    if (!Expect(vcdformat::kClosing) || !Expect("$end")) return false;
    if (!words.Next().empty()) return Fail(QStringLiteral("nothing expected after the end"));
    if (changes.size() != header.changes)
      return Fail(QStringLiteral("the changes do not add up to the recording"));
    return true;
  }

  // Figures that no recording can have: the recorder reads before anything
  // is kept, its end is never before its last change, and its gaps lie
  // between its first read and its end.
  bool MakesSense(const Header& header, const Recording& parsed) {
    if (!parsed.changes.empty() && parsed.hasReadFigures && parsed.reads == 0)
      return Fail(QStringLiteral("changes without a read"));
    if (!parsed.changes.empty() && parsed.changes.back().time > parsed.end)
      return Fail(QStringLiteral("a change after the recording's end"));
    if (parsed.longestGap < 0) return Fail(QStringLiteral("a negative gap between reads"));
    if (!header.hasFirstRead) return true;
    std::int64_t span = 0;
    if ((!parsed.changes.empty() && parsed.firstRead > parsed.changes.front().time) ||
        __builtin_sub_overflow(parsed.end, parsed.firstRead, &span) || span < 0)
      return Fail(QStringLiteral("the first read is not a time within the recording"));
    if (parsed.longestGap > span)
      return Fail(QStringLiteral("a gap between reads longer than the reads took"));
    return true;
  }

  VcdWords words;
  std::uint64_t size;
  bool foreign = false;
  std::map<char, std::size_t> identifiers;  // pin index of each identifier code
  QString failure;
  QString passedBound;  // the bound of the opening comment that it passed
  int failureLine = 0;
};

// A regular file's text, a piece at a time, with its progress; it stops at
// an error of the read or when progress says to.
class CFilePieces {
 public:
  CFilePieces(int fd, std::uint64_t size, const FileProgress& progress)
      : fd(fd), size(size), progress(progress), buffer(std::min<std::uint64_t>(size, kPiece) + 1) {}

  std::string_view Next() {
    if (error) return {};
    if (progress && !progress(size ? static_cast<double>(done) / static_cast<double>(size) : 1)) {
      error = ECANCELED;
      return {};
    }
    ssize_t count;
    while ((count = read(fd, buffer.data(), buffer.size())) < 0 && errno == EINTR) {
    }
    if (count < 0) {
      error = errno;
      return {};
    }
    done += static_cast<std::uint64_t>(count);
    return std::string_view(buffer.data(), static_cast<std::size_t>(count));
  }
  int Error() const { return error; }

 private:
  int fd;
  std::uint64_t size;
  const FileProgress& progress;
  std::vector<char> buffer;
  std::uint64_t done = 0;
  int error = 0;
};

QString TooBigText(std::uint64_t size) {
  constexpr double kMegabyte = 1e6;
  return QStringLiteral(
             "This file is %1 MB, bigger than any recording Pinlatch saves (%2 MB at most), so "
             "it is not read.")
      .arg(static_cast<double>(size) / kMegabyte, 0, 'f', 1)
      .arg(static_cast<double>(vcdformat::MaxFileBytes(RecordingChangeBound)) / kMegabyte, 0, 'f',
           1);
}

// Reads the open file as Pinlatch's own or, when it is not, again from its
// start as another program's.
void ReadFile(int fd, std::uint64_t size, const FileProgress& progress, const SignalsOnPins& chosen,
              OpenResult& result, Recording& recording) {
  Recording read;
  bool foreign = false;
  {
    CFilePieces pieces(fd, size, progress);
    VcdParser parser([&pieces] { return pieces.Next(); }, size);
    result.refusal = parser.Parse(read);
    result.systemError = pieces.Error();
    foreign = parser.Foreign();
  }
  if (foreign && !result.systemError && lseek(fd, 0, SEEK_SET) != 0) result.systemError = errno;
  if (foreign && !result.systemError) {
    CFilePieces pieces(fd, size, progress);
    const ForeignVcdResult other =
        ReadForeignVcd([&pieces] { return pieces.Next(); }, size, chosen, read);
    result.systemError = pieces.Error();
    result.refusal = other.refusal;
    result.toChoose = other.toChoose;
    result.notShown = other.notShown;
  }
  if (result.systemError) result.refusal.clear();
  if (result.Opened()) recording = std::move(read);
}

}  // namespace

QString ParseVcd(std::string_view text, Recording& recording) {
  return VcdParser([text]() mutable { return std::exchange(text, {}); }, text.size())
      .Parse(recording);
}

OpenResult OpenVcd(const QString& path, Recording& recording, const FileProgress& progress,
                   const SignalsOnPins& chosen) {
  OpenResult result;
  // Without blocking, should a FIFO stand at the path.
  const int fd = open(path.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    result.systemError = errno;
    return result;
  }
  struct stat status;
  if (fstat(fd, &status) != 0)
    result.systemError = errno;
  else if (!S_ISREG(status.st_mode))
    result.systemError = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
  const std::uint64_t size = static_cast<std::uint64_t>(status.st_size);
  if (!result.systemError && size > vcdformat::MaxFileBytes(RecordingChangeBound))
    result.refusal = TooBigText(size);
  if (result.Opened()) ReadFile(fd, size, progress, chosen, result, recording);
  close(fd);
  return result;
}
