// Runs the whole suite inside the program's own application object, on Qt's
// offscreen platform unless a display platform was asked for. The suite runs
// in one process as well as in a process per test, in any order.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/qt/Application.h"

namespace {

// After each test, whatever its fixture did, the application lets go of the
// windows the test made through it: the next test starts with no main form, as
// a new run of the program does.
class FormRelease : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { Application->DestroyForms(); }
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  TApplication application(argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FormRelease);
  return RUN_ALL_TESTS();
}
