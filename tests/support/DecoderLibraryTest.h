// Tests that use sigrok's decoder library (Debian package libsigrokdecode4),
// loaded once for the process as the program loads it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "decode/DecoderLibrary.h"

class DecoderLibraryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { library = CDecoderLibrary::Load(loadError); }
  void SetUp() override {
    ASSERT_NE(library, nullptr) << loadError << "\n(Debian package libsigrokdecode4)";
  }

  static inline CDecoderLibrary* library = nullptr;
  static inline std::string loadError;
};
