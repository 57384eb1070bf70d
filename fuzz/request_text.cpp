// Feeds arbitrary bytes, as the [Pins] key Decoders, to the reader of the
// decoders a user set up. Any text reads without crashing, into a request
// that holds no empty decoder id and no empty stack; and the text written for
// what it read reads back as the same request, so a key edited by hand is
// kept as it was understood.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "decode/RequestText.h"
#include "tests/support/SameDecoders.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const DecodeRequest read =
      RequestFromText(std::string(reinterpret_cast<const char*>(data), size));
  for (const DecoderStack& stack : read.stacks) {
    Check(!stack.empty());
    for (const DecoderSetup& setup : stack) Check(!setup.id.empty());
  }
  const std::string text = RequestText(read);
  Check(SameDecoders(RequestFromText(text), read));
  return 0;
}
