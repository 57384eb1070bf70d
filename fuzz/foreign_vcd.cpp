// Feeds arbitrary bytes, as the text of another program's VCD file, to its
// reader, in pieces of a size the first byte gives so that words and lines
// fall across pieces. A text it reads must hold a recording in time order,
// one entry per change, that saves as Pinlatch's own file and reads back the
// same; a text it refuses, or whose signals it asks pins for, leaves the
// recording alone; asked, the pins given are taken. None may crash or read
// past the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pins/ForeignVcd.h"
#include "pins/Recorder.h"
#include "pins/RecordingFiles.h"
#include "pins/VcdFormat.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

ForeignVcdResult Read(std::string_view text, std::size_t pieceSize, const SignalsOnPins& chosen,
                      Recording& recording) {
  return ReadForeignVcd(
      [text, pieceSize]() mutable {
        const std::string_view piece = text.substr(0, pieceSize);
        text.remove_prefix(piece.size());
        return piece;
      },
      text.size(), chosen, recording);
}

void CheckRead(const Recording& recording) {
  Check(!recording.changes.empty() && recording.changes.size() <= RecordingChangeBound);
  Check(!recording.hasReadFigures && recording.reads == 0);
  for (std::size_t i = 1; i < recording.changes.size(); ++i) {
    const RecordedChange& before = recording.changes[i - 1];
    const RecordedChange& change = recording.changes[i];
    Check(before.time < change.time && before.registers != change.registers);
  }
  Check(recording.changes.back().time <= recording.end);
  Recording again;
  Check(ParseVcd(VcdText(recording), again).isEmpty());
  Check(again.changes.size() == recording.changes.size() && again.end == recording.end &&
        !again.hasReadFigures);
}

// Each signal on the next pin.
SignalsOnPins PinsInTurn(SignalsOnPins pins) {
  int pin = 0;
  for (SignalOnPin& signalOnPin : pins) signalOnPin.pin = ++pin;
  return pins;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t pieceSize = std::max<std::size_t>(data[0], 1);
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  Recording recording;
  recording.port = "untouched";
  ForeignVcdResult result = Read(text, pieceSize, {}, recording);
  if (!result.toChoose.empty()) {
    Check(result.refusal.isEmpty() && recording.port == "untouched");
    result = Read(text, pieceSize, PinsInTurn(result.toChoose), recording);
    Check(result.toChoose.empty());
  }
  if (!result.refusal.isEmpty()) {
    Check(recording.port == "untouched" && recording.changes.empty());
    return 0;
  }
  CheckRead(recording);
  return 0;
}
