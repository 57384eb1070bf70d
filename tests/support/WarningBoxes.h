// Warning boxes recorded in place of the real ones, so that nothing blocks and
// a test can say which boxes a window showed.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>
#include <ostream>
#include <string>
#include <vector>

#include "platform/qt/Forms.h"
#include "platform/qt/MessageBox.h"

struct Box {
  std::string caption;
  std::string text;
  bool operator==(const Box& other) const { return caption == other.caption && text == other.text; }
};

inline void PrintTo(const Box& box, std::ostream* out) {
  *out << "box \"" << box.caption << "\": \"" << box.text << "\"";
}

// Records each box into boxes, checking that it is a warning with an OK
// button owned by owner and that its first line names the operation, as its
// caption does. SetMessageBoxRecorder(nullptr) puts the real boxes back.
inline void RecordWarningBoxes(QWidget* owner, std::vector<Box>& boxes) {
  SetMessageBoxRecorder([owner, &boxes](const MessageBoxCall& call) {
    EXPECT_EQ(call.owner, HandleOf(owner));
    EXPECT_EQ(call.type, MB_OK | MB_ICONWARNING);
    EXPECT_EQ(call.heading, call.caption) << "the box's first line names the operation";
    boxes.push_back({call.caption, call.text});
    return IDOK;
  });
}
