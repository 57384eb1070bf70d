// Tests that use sigrok's decoder library (Debian package libsigrokdecode4),
// loaded once for the process as the program loads it, and recordings
// decoded with it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "decode/DecodeJob.h"
#include "decode/DecoderLibrary.h"

// The texts sigrok's decoders give for what was sent: bytes in hexadecimal
// ("%02X" as uart and spi write them, "%02x" as parallel does)...
inline std::string Hex(std::uint8_t byte, const char* format = "%02X") {
  char text[8];
  std::snprintf(text, sizeof text, format, byte);
  return text;
}

inline std::vector<std::string> HexTexts(const std::vector<std::uint8_t>& bytes,
                                         const char* format = "%02X") {
  std::vector<std::string> texts;
  for (std::uint8_t byte : bytes) texts.push_back(Hex(byte, format));
  return texts;
}

// ...and the positions stepper_motor names for moves (true forward): each
// step's at the next step, so the positions after each step but the last.
inline std::vector<std::string> StepperPositions(const std::vector<bool>& moves) {
  std::vector<std::string> positions;
  int position = 0;
  for (std::size_t step = 0; step + 1 < moves.size(); ++step) {
    position += moves[step] ? 1 : -1;
    positions.push_back(std::to_string(position) + " steps");
  }
  return positions;
}

class DecoderLibraryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { library = CDecoderLibrary::Load(loadError); }
  void SetUp() override {
    ASSERT_NE(library, nullptr) << loadError << "\n(Debian package libsigrokdecode4)";
  }

  static DecodeResult Decode(const Recording& recording, const DecodeRequest& request,
                             std::chrono::seconds limit = std::chrono::minutes(2)) {
    DecodeResult result;
    std::atomic<int> finishedCalls{0};
    {
      CDecodeJob job(*library, std::make_shared<Recording>(recording), request,
                     [&finishedCalls] { ++finishedCalls; });
      EXPECT_TRUE(job.WaitFor(limit)) << "still decoding after " << limit.count() << " s";
      result = job.TakeResult();
    }
    EXPECT_EQ(finishedCalls, 1) << "told once, by the time the job is gone";
    return result;
  }

  // The first text of each annotation of the class from the decoder at that
  // place of the request, in order.
  static std::vector<std::string> Texts(const DecodeResult& result, const DecodeRequest& request,
                                        std::size_t stack, std::size_t level,
                                        const std::string& classId) {
    const DecoderInfo& decoder = *library->Find(request.stacks[stack][level].id);
    std::vector<std::string> texts;
    for (const DecodedAnnotation& annotation : result.annotations)
      if (annotation.stack == stack && annotation.level == level &&
          decoder.annotationClasses[annotation.annotationClass].id == classId)
        texts.push_back(result.TextsOf(annotation).front());
    return texts;
  }

  static inline CDecoderLibrary* library = nullptr;
  static inline std::string loadError;
};
