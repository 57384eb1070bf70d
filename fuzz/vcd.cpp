// Feeds arbitrary bytes, as the text of a VCD file, to the reader of the
// recordings Pinlatch saves. A text it takes must save again as a file that
// reads back as the same recording; a text it refuses leaves the recording
// alone. Neither may crash or read past the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pins/RecordingFiles.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool SameRecording(const Recording& a, const Recording& b) {
  if (a.port != b.port || a.dataPinsAreInputs != b.dataPinsAreInputs || a.end != b.end ||
      a.firstRead != b.firstRead || a.reads != b.reads || a.longestGap != b.longestGap ||
      a.stoppedAtMemoryBound != b.stoppedAtMemoryBound || a.hasReadFigures != b.hasReadFigures ||
      a.changes.size() != b.changes.size())
    return false;
  for (std::size_t i = 0; i < a.changes.size(); ++i) {
    const RecordedChange& x = a.changes[i];
    const RecordedChange& y = b.changes[i];
    if (x.time != y.time || x.registers.data != y.registers.data ||
        x.registers.control != y.registers.control || x.registers.status != y.registers.status)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Recording recording;
  recording.port = "untouched";
  if (!ParseVcd(text, recording).isEmpty()) {
    Check(recording.port == "untouched" && recording.changes.empty());
    return 0;
  }
  Recording again;
  Check(ParseVcd(VcdText(recording), again).isEmpty());
  Check(SameRecording(again, recording));
  return 0;
}
