// The real message box with texts of any length: every line of the text, its
// end included, stands within the box or within a scroll area in it, and the
// box within the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QTextDocument>
#include <QTimer>
#include <functional>
#include <string>

#include "platform/qt/MessageBox.h"

namespace {

// Words to 2,000 characters and a little over, so that the last word is cut
// short nowhere but at the text's own end.
std::string Words(std::size_t length) {
  std::string text;
  for (int word = 0; text.size() < length; ++word)
    text += "word" + std::to_string(word) + (word % 11 == 10 ? ", " : " ");
  return text + "THE-END";
}

// A path of one unbroken run of characters.
std::string LongPath(std::size_t length) {
  std::string path = "/home/user";
  while (path.size() < length) path += "/folder_of_many_letters_" + std::to_string(path.size());
  return path + "/THE-END.vcd";
}

// The text a label shows, as a reader gets it.
QString ShownText(const QLabel* label) {
  if (label->textFormat() == Qt::PlainText) return label->text();
  QTextDocument document;
  document.setHtml(label->text());
  return document.toPlainText();
}

// Whether every line of label's text lies within label's own rectangle.
bool HoldsItsWholeText(const QLabel* label) {
  if (!label->wordWrap()) return label->sizeHint().width() <= label->width();
  return label->minimumSizeHint().width() <= label->width() &&
         label->heightForWidth(label->width()) <= label->height();
}

// Whether label stands wholly within box, or is the contents of a scroll area
// that does.
bool WithinBoxOrScrolled(const QLabel* label, const QMessageBox* box) {
  const QWidget* shown = label;
  for (QWidget* parent = label->parentWidget(); parent && parent != box;
       parent = parent->parentWidget())
    if (auto* scroll = qobject_cast<QScrollArea*>(parent)) shown = scroll;
  const QRect inBox(shown->mapTo(box, QPoint(0, 0)), shown->size());
  return box->rect().contains(inBox);
}

struct LongTextCase {
  const char* name;
  std::string heading;  // empty: a box without a heading
  std::string text;
  const char* end = "THE-END";  // how the text shown ends
};
void PrintTo(const LongTextCase& c, std::ostream* out) { *out << c.name; }

class LongMessageBoxTest : public ::testing::TestWithParam<LongTextCase> {
 protected:
  // Shows the real box for c and runs look on it once it is up, then closes
  // it; a box still open after a few seconds fails the test.
  void ShowAndLook(const LongTextCase& c, const std::function<void(QMessageBox*)>& look) {
    bool looked = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) {
        ADD_FAILURE() << "no message box is up";
        return;
      }
      look(box);
      looked = true;
      box->accept();
    });
    QTimer stuck;
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, [] {
      ADD_FAILURE() << "the box was still open after 5 s";
      if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    stuck.start(5000);
    MessageBoxWithHeading(nullptr, c.heading, c.text, "Could not open the recording",
                          MB_OK | MB_ICONWARNING);
    EXPECT_TRUE(looked);
  }
};

TEST_P(LongMessageBoxTest, ShowsTheWholeTextToItsEndWithinTheScreen) {
  const LongTextCase& c = GetParam();
  ShowAndLook(c, [&c](QMessageBox* box) {
    const QString start = QString::fromStdString(c.text.substr(0, 17));
    const QLabel* label = nullptr;
    for (const QLabel* each : box->findChildren<QLabel*>())
      if (ShownText(each).startsWith(start)) label = each;
    ASSERT_NE(label, nullptr) << "no label shows the text";
    const QString shown = ShownText(label);
    EXPECT_TRUE(shown.endsWith(QString::fromUtf8(c.end)))
        << "ends with: " << shown.right(40).toStdString();
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(HoldsItsWholeText(label))
        << "label " << label->width() << "x" << label->height() << ", its text wants "
        << label->minimumSizeHint().width() << " wide, "
        << (label->wordWrap() ? label->heightForWidth(label->width()) : -1) << " high";
    EXPECT_TRUE(WithinBoxOrScrolled(label, box));
    EXPECT_TRUE(box->screen()->availableGeometry().contains(box->frameGeometry()))
        << "box " << box->frameGeometry().width() << "x" << box->frameGeometry().height();
  });
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LongMessageBoxTest,
    ::testing::Values(
        LongTextCase{"a short text", "Could not open the recording", "Permission denied\n",
                     "Permission denied"},
        LongTextCase{"2,000 characters of words", "Could not open the recording", Words(2003)},
        LongTextCase{"a path of 2,000 characters without a space", "Could not open the recording",
                     LongPath(2011), "THE-END.vcd"},
        LongTextCase{"a line too long for the box, then two line breaks",
                     "Could not save the recording",
                     "This file is not a recording saved by Pinlatch. Only VCD files that "
                     "Pinlatch saved can be opened; other files are not read, so that nothing "
                     "is shown wrongly, THE-END\n\n"},
        LongTextCase{"20,000 characters of words", "Could not open the recording", Words(20011)},
        LongTextCase{"2,000 characters of words without a heading", "", Words(2003)},
        LongTextCase{"20,000 characters of a path without a heading", "", LongPath(20011),
                     "THE-END.vcd"}));

}  // namespace
