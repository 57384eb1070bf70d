// Runs the whole suite inside the program's own application object, on Qt's
// offscreen platform unless a display platform was asked for.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/qt/Application.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  TApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
