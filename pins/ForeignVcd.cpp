/*
 * Turns a value change dump with signals of any names into a recording of pin levels, in one pass
 * over its words. The definitions come first and give each one-bit signal an index, which pins and
 * unknown share. The signals are then put on pins, by the caller's choice or by name, or the
 * caller is asked to choose. Last come the changes: they gather in levels, and each later time
 * turns the levels before it into an entry. The caller's recording is replaced only at the very
 * end, so a refusal or a question leaves it alone.
 */
#include "pins/ForeignVcd.h"

#include <QStringList>
#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "pins/Recorder.h"
#include "pins/VcdFormat.h"

namespace {

using vcdformat::Levels;

// Definitions beyond this many are no waveform anyone reads here; the bound
// keeps the names held in memory to a few MiB.
constexpr std::size_t kMostVariables = 1 << 16;
// So many names of a group are said; the rest are counted.
constexpr int kNamesSaid = 3;

QString Quoted(std::string_view word) {
  return QStringLiteral("\"%1\"").arg(
      QString::fromUtf8(word.data(), static_cast<int>(word.size())));
}

// Nanoseconds = ticks * multiplier / divisor.
struct Timescale {
  // Until the file gives a timescale, one tick is one nanosecond.
  std::uint64_t multiplier = 1;
  std::uint64_t divisor = 1;
};

// "1ns", "10 us", "100ps": the words of a $timescale.
bool ParseTimescale(const std::string& text, Timescale& timescale) {
  static const std::map<std::string, int, std::less<>> kPowerOfNanoseconds = {
      {"s", 9}, {"ms", 6}, {"us", 3}, {"ns", 0}, {"ps", -3}, {"fs", -6}};
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  std::uint64_t number = 0;
  const auto unit = kPowerOfNanoseconds.find(std::string_view(text).substr(digits));
  if (!ParseVcdNumber(std::string_view(text).substr(0, digits), number) ||
      (number != 1 && number != 10 && number != 100) || unit == kPowerOfNanoseconds.end())
    return false;
  // A file that gives its timescale again means the last one.
  timescale = Timescale{number, 1};
  // "100us" gives multiplier 100 * 1000 = 100000 and divisor 1; "10ps" gives multiplier 10 and
  // divisor 1000, so that 150 ticks are 1.5 ns before rounding.
  for (int power = 0; power < unit->second; ++power) timescale.multiplier *= 10;
  for (int power = 0; power > unit->second; --power) timescale.divisor *= 10;
  return true;
}

// Definitions that show on no pin, for the one line.
struct Unshown {
  int count = 0;
  QStringList names;

  void Add(const std::string& name) {
    // Every name counts, but only the first three are kept.
    if (count++ < kNamesSaid) names << QString::fromStdString(name);
  }
  // Empty when nothing was added, so that the caller can drop the group. Five vectors a to e give
  // "5 vectors (a, b, c, …)". The names go in with the last arg, because a "%1" inside a name
  // would be filled by a later one.
  QString Text(const QString& one, const QString& many) const {
    if (count == 0) return QString();
    QString text =
        QStringLiteral("%1 %2 (%3").arg(count).arg(count == 1 ? one : many).arg(names.join(", "));
    return text + (count > kNamesSaid ? QStringLiteral(", …)") : QStringLiteral(")"));
  }
};

enum class Kind { Bit, Unshown };

// For Kind::Unshown the bit stays 0 and means nothing, so Apply looks at kind first.
struct Variable {
  Kind kind;
  std::size_t bit = 0;  // the index of a one-bit signal among them
};

// Good for one Read, since the definitions, the levels and the failure gather in its members. A
// reader that returns false has gone through Fail, and its callers pass the false up to Read,
// which makes the refusal of it.
class ForeignVcdParser {
 public:
  ForeignVcdParser(const TextSource& source, std::uint64_t size) : words(source), size(size) {}

  // Ends in one of three ways: a refusal, pins to choose from in toChoose, or neither, and only
  // then is recording written.
  ForeignVcdResult Read(const SignalsOnPins& chosen, Recording& recording) {
    ForeignVcdResult result;
    if (!ReadDefinitions()) return Refused();
    if (oneBitSignals.empty()) {
      Fail(
          QStringLiteral("the definitions end without a one-bit signal, the only kind Pinlatch "
                         "shows"));
      return Refused();
    }
    const SignalsOnPins chosenShown = ShownOnly(chosen);
    // Ordered looks up each signal of the file without a test for a miss, so it relies on
    // ForSignals having matched chosen with them.
    if (ForSignals(chosen, oneBitSignals) && !chosenShown.empty() && EachOnItsOwnPin(chosenShown)) {
      pins = Ordered(chosen);
    } else {
      pins = PinsByName(oneBitSignals);
      if (!EachOnItsOwnPin(pins)) {
        // The pins found by name go back as they are, clash included, and the changes stay unread.
        result.toChoose = pins;
        return result;
      }
    }
    Recording read;
    if (!ReadChanges(read)) return Refused();
    // This has to wait for the last change, since a signal may turn x at any time, and has to come
    // before NotShownText, which names the signals hidden here.
    HideUnknown(read);
    result.notShown = NotShownText();
    recording = std::move(read);
    return result;
  }

 private:
  // The chosen pins in the file's order of its signals.
  SignalsOnPins Ordered(const SignalsOnPins& chosen) const {
    SignalsOnPins ordered;
    // Two signals can still share a name after UniqueName, when their innermost scopes share one
    // too. The multimap keeps a pin for each, and erasing a pin once it is used stops the next
    // signal of that name from getting it again.
    std::multimap<std::string, int> pinOf;
    for (const SignalOnPin& signalPin : chosen) pinOf.emplace(signalPin.signal, signalPin.pin);
    for (const std::string& signal : oneBitSignals) {
      const auto found = pinOf.find(signal);
      ordered.push_back({signal, found->second});
      pinOf.erase(found);
    }
    return ordered;
  }

  ForeignVcdResult Refused() const {
    ForeignVcdResult result;
    result.refusal =
        QStringLiteral("This file cannot be shown: line %1, %2.").arg(failureLine).arg(failure);
    return result;
  }

  // Takes the line number at once, while words still stands at the trouble, and returns false so
  // that a reader can fail in one statement.
  bool Fail(const QString& what) {
    failure = what;
    failureLine = words.Line();
    return false;
  }

  // ---- The definitions ----

  bool ReadDefinitions() {
    for (;;) {
      // An empty word stands for the end of the text; it is tested before word[0], which needs a
      // character.
      const std::string_view word = words.Next();
      if (word.empty())
        return Fail(QStringLiteral(
            "the file ends before \"$enddefinitions\", so it holds no changes; it may not be a "
            "value change dump"));
      if (word == "$enddefinitions") return SkipToEnd();
      if (word == "$timescale") {
        if (!ReadTimescale()) return false;
      } else if (word == "$scope") {
        if (!ReadScope()) return false;
      } else if (word == "$upscope") {
        // An $upscope with no scope open is passed over, not refused.
        if (!scopes.empty()) scopes.pop_back();
        if (!SkipToEnd()) return false;
      } else if (word == "$var") {
        if (!ReadVariable()) return false;
      } else if (word[0] == '$') {
        if (!SkipToEnd()) return false;  // $date, $version, $comment and the like
      } else {
        return Fail(QStringLiteral("%1 where a definition such as \"$var\" was expected")
                        .arg(Quoted(word)));
      }
    }
  }

  bool SkipToEnd() {
    for (std::string_view word = words.Next(); word != "$end"; word = words.Next())
      if (word.empty()) return Fail(QStringLiteral("the file ends before a \"$end\""));
    return true;
  }

  // The words up to $end, joined by a space.
  bool ReadToEnd(std::string& text) {
    for (std::string_view word = words.Next(); word != "$end"; word = words.Next()) {
      if (word.empty()) return Fail(QStringLiteral("the file ends before a \"$end\""));
      // The length is tested before the append, so text can pass kLongestVcdWord by one word.
      // Later words are dropped but still read, to reach the $end.
      if (text.size() < kLongestVcdWord) text.append(text.empty() ? "" : " ").append(word);
    }
    return true;
  }

  bool ReadTimescale() {
    std::string text;
    if (!ReadToEnd(text)) return false;
    // With the spaces gone, "10 us" and "10us" are the same text to ParseTimescale.
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    if (!ParseTimescale(text, timescale))
      return Fail(QStringLiteral("the timescale %1 is not 1, 10 or 100 of s, ms, us, ns, ps or fs")
                      .arg(Quoted(text)));
    return true;
  }

  bool ReadScope() {
    std::string text;
    if (!ReadToEnd(text)) return false;
    // "module top" gives "top". Without a space, find returns npos, and npos + 1 wraps to 0, so
    // the whole text is kept.
    scopes.push_back(text.substr(text.find(' ') + 1));
    if (firstScope.empty()) firstScope = scopes.back();
    return true;
  }

  // "$var wire 1 ! D0 $end", "$var reg 8 # data [7:0] $end".
  bool ReadVariable() {
    const std::string type(words.Next());
    int width = 0;
    if (!ParseVcdNumber(words.Next(), width) || width < 1)
      return Fail(QStringLiteral("a \"$var\" without a width of at least one bit"));
    const std::string id(words.Next());
    std::string name;
    if (!ReadToEnd(name)) return false;
    if (id.empty() || id == "$end" || name.empty())
      return Fail(QStringLiteral("a \"$var\" without its identifier and name"));
    // The same identifier in another scope is the same signal again.
    if (variables.count(id)) return true;
    // Signals that will not be shown count as well, since each keeps an identifier; an identifier
    // defined before has already returned and adds nothing.
    if (variables.size() == kMostVariables)
      return Fail(
          QStringLiteral("more than %1 signals, more than Pinlatch reads").arg(kMostVariables));
    variables[id] = Define(type, width, UniqueName(name));
    return true;
  }

  // A name given in two scopes is told apart by its scope.
  std::string UniqueName(const std::string& name) {
    // A second "clk", met in scope cpu, becomes "cpu.clk"; outside any scope the name stays as it
    // is.
    if (names.insert(name).second || scopes.empty()) return name;
    const std::string scoped = scopes.back() + "." + name;
    names.insert(scoped);
    return scoped;
  }

  Variable Define(const std::string& type, int width, const std::string& name) {
    // The type goes before the width: a real declared 64 bits wide would otherwise count as a
    // vector, and an event of width 1 as a one-bit signal.
    if (type == "real" || type == "realtime") {
      reals.Add(name);
      return {Kind::Unshown};
    }
    if (type == "event") {
      events.Add(name);
      return {Kind::Unshown};
    }
    if (width > 1) {
      vectors.Add(name);
      return {Kind::Unshown};
    }
    // There are never more signals than pins to put them on; the first in the file win.
    if (oneBitSignals.size() == SignalPins().size()) {
      beyondPins.Add(name);
      return {Kind::Unshown};
    }
    oneBitSignals.push_back(name);
    return {Kind::Bit, oneBitSignals.size() - 1};
  }

  // ---- The changes ----

  bool ReadChanges(Recording& read) {
    // As long as a port's name in a saved file may be.
    read.port = firstScope.empty()
                    ? std::string("vcd")
                    : vcdformat::SafeName(firstScope).substr(0, vcdformat::kCommentValueLength);
    read.hasReadFigures = false;
    // Guesses one change for every 16 bytes, up to the bound: 1,600,000 bytes make room for at
    // most 100,000. A low guess only costs moving the entries later.
    read.changes.reserve(std::min<std::uint64_t>(RecordingChangeBound, size / 16));
    for (std::string_view word = words.Next(); !word.empty(); word = words.Next())
      if (!ReadWord(word, read)) return false;
    // ReadTime enters levels only when a later time comes, so those of the last time are entered
    // here. A file without any change still gets one entry, with all levels low.
    if (!AddEntry(read)) return false;
    read.end = time;
    read.firstRead = time;
    return true;
  }

  bool ReadWord(std::string_view word, Recording& read) {
    switch (word[0]) {
      case '#':
        return ReadTime(word, read);
      case '$':
        // The value changes inside a $dumpvars block count like any others, so just its keywords
        // are passed over, while a $comment holds free text and is skipped whole.
        return word == "$comment" ? SkipToEnd() : true;  // $dumpvars, $dumpon, $end...
      case '0':
      case '1':
      case 'x':
      case 'X':
      case 'z':
      case 'Z':
        // "1!" sets the signal "!" to 1. A lone "1" leaves an empty identifier, which ReadVariable
        // never accepts, so Apply refuses it.
        return Apply(word[0], word.substr(1));
      case 'b':
      case 'B':
      case 'r':
      case 'R': {
        // A lone "b" would otherwise give its own letter as the value. A one-bit signal may be
        // written as a vector, and "b1 !" then acts as "1!".
        if (word.size() == 1)
          return Fail(QStringLiteral("a vector or real change without a value"));
        // Taken before the next word, which may reuse the room of this one.
        const char value = word[0] == 'r' || word[0] == 'R' ? 'r' : word.back();
        const std::string_view id = words.Next();
        if (id.empty()) return Fail(QStringLiteral("the file ends within a value change"));
        return Apply(value, id);
      }
      default:
        return Fail(QStringLiteral("%1 is neither a time nor a value change").arg(Quoted(word)));
    }
  }

  bool ReadTime(std::string_view word, Recording& read) {
    std::uint64_t ticks = 0;
    if (!ParseVcdNumber(word.substr(1), ticks))
      return Fail(QStringLiteral("the time %1 is not a whole number").arg(Quoted(word)));
    // The product of two 64-bit numbers fits in 128 bits, so the bound below is tested on the
    // exact time, before the cast to 64 bits.
    const unsigned __int128 exact = static_cast<unsigned __int128>(ticks) * timescale.multiplier;
    // Half a divisor added first rounds to the nearest: at 1 ps a tick, 1499 gives 1999 / 1000 = 1
    // ns and 1500 gives 2000 / 1000 = 2 ns.
    const unsigned __int128 rounded = (exact + timescale.divisor / 2) / timescale.divisor;
    if (rounded > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max()))
      return Fail(QStringLiteral("the time %1 lies beyond the 292 years that Pinlatch keeps")
                      .arg(Quoted(word)));
    if (exact % timescale.divisor) timesRounded = true;
    const std::int64_t next = static_cast<std::int64_t>(rounded);
    if (timeGiven && next < time)
      return Fail(QStringLiteral("the time %1 comes before the one it follows").arg(Quoted(word)));
    // Values given before the first time belong to that time, so it enters nothing. A time equal
    // to the last one goes on gathering: 1200 ps and 1400 ps both round to 1 ns and share one
    // entry, which has the later levels.
    if (timeGiven && next > time && !AddEntry(read)) return false;
    time = next;
    timeGiven = true;
    return true;
  }

  // A scalar's level, a vector's last bit, or 'r' for a real.
  bool Apply(char value, std::string_view id) {
    const auto variable = variables.find(std::string(id));
    if (variable == variables.end())
      return Fail(QStringLiteral("a change of %1, which no \"$var\" defines").arg(Quoted(id)));
    if (variable->second.kind != Kind::Bit) return true;
    const std::size_t bit = variable->second.bit;
    const int pin = pins[bit].pin;
    if (value != '0' && value != '1') {
      // The level stays as it was for now; HideUnknown takes the whole signal off its pin in the
      // end.
      unknown.insert(bit);
      return true;
    }
    // Pin 0 means no pin, and has to leave before the shift below, which cannot take -1. Pin 4
    // gives 1 << 3 = 8.
    if (pin == 0) return true;
    const Levels mask = Levels{1} << (pin - 1);
    levels = value == '1' ? levels | mask : levels & ~mask;
    return true;
  }

  // The levels at the time just passed, as an entry when they changed.
  bool AddEntry(Recording& read) {
    // The first entry is always made, even with all levels low, and from then on neighbouring
    // entries differ.
    if (!read.changes.empty() && vcdformat::LevelsOf(read.changes.back().registers) == levels)
      return true;
    if (read.changes.size() == RecordingChangeBound)
      return Fail(QStringLiteral("more than the %1 changes that Pinlatch keeps in one recording")
                      .arg(RecordingChangeBound));
    read.changes.push_back({time, vcdformat::RegistersOf(levels)});
    return true;
  }

  // A signal that is ever x or z shows on no pin at all; entries that then
  // change nothing go.
  void HideUnknown(Recording& read) {
    Levels hidden = 0;
    for (const std::size_t bit : unknown) {
      // A signal without a pin is already named by NotShownText as given none.
      if (!pins[bit].pin) continue;
      unknownSignals.Add(oneBitSignals[bit]);
      hidden |= Levels{1} << (pins[bit].pin - 1);
    }
    if (!hidden) return;
    std::vector<RecordedChange> kept;
    for (const RecordedChange& change : read.changes) {
      const Levels shown = vcdformat::LevelsOf(change.registers) & ~hidden;
      // With the second bit hidden, levels 1, 3, 1 become 1, 1, 1, and only the first entry stays,
      // with its time.
      if (kept.empty() || vcdformat::LevelsOf(kept.back().registers) != shown)
        kept.push_back({change.time, vcdformat::RegistersOf(shown)});
    }
    read.changes = std::move(kept);
  }

  QString NotShownText() const {
    Unshown unchosen;
    for (const SignalOnPin& signalPin : pins)
      if (!signalPin.pin) unchosen.Add(signalPin.signal);
    QStringList parts;
    // The 17 in these words is written out, while Define goes by SignalPins().size(); the two have
    // to agree.
    for (const QString& part :
         {vectors.Text(QStringLiteral("vector"), QStringLiteral("vectors")),
          reals.Text(QStringLiteral("real"), QStringLiteral("reals")),
          events.Text(QStringLiteral("event"), QStringLiteral("events")),
          beyondPins.Text(QStringLiteral("one-bit signal beyond the 17 pins"),
                          QStringLiteral("one-bit signals beyond the 17 pins")),
          unchosen.Text(QStringLiteral("signal given no pin"),
                        QStringLiteral("signals given no pin")),
          unknownSignals.Text(QStringLiteral("signal with x or z values"),
                              QStringLiteral("signals with x or z values"))})
      if (!part.isEmpty()) parts << part;
    QString text =
        parts.isEmpty() ? QString() : QStringLiteral("Not shown: %1.").arg(parts.join("; "));
    if (timesRounded)
      text += QStringLiteral(
          " Times are rounded to the nanosecond, the finest that Pinlatch keeps: a pulse shorter "
          "than that may not show.");
    // Takes off the space before "Times" when no group comes ahead of it.
    return text.trimmed();
  }

  VcdWords words;
  // Used only to reserve room for the changes, so a wrong size misreads nothing.
  std::uint64_t size;
  Timescale timescale;
  std::vector<std::string> scopes;
  std::string firstScope;  // names the recording, as a port would
  std::set<std::string> names;
  // Keyed by the identifier that value changes use. Signals that are not shown are in it too,
  // which tells their changes from those of an undefined identifier.
  std::map<std::string, Variable> variables;
  std::vector<std::string> oneBitSignals;  // the one-bit signals that may show
  SignalsOnPins pins;                      // the pin of each of them
  std::set<std::size_t> unknown;           // those that were x or z
  Unshown vectors, reals, events, beyondPins;
  Unshown unknownSignals;
  // Pin 1 is the lowest bit; a pin whose signal has had no 0 or 1 yet counts as low.
  Levels levels = 0;
  std::int64_t time = 0;
  bool timeGiven = false;
  bool timesRounded = false;
  QString failure;
  int failureLine = 0;
};

}  // namespace

// Each call has a parser of its own, so nothing is carried from one file to the next.
ForeignVcdResult ReadForeignVcd(const TextSource& source, std::uint64_t size,
                                const SignalsOnPins& chosen, Recording& recording) {
  return ForeignVcdParser(source, size).Read(chosen, recording);
}
