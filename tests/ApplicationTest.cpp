// The application object: form ownership and order, event reporting, teardown.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTimer>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/qt/Application.h"
#include "platform/qt/MessageBox.h"

namespace {

// Outlives the single test, so SetUp empties it; the order of its entries is what the tests
// compare.
std::vector<std::string> journal;

struct ProbeForm : QWidget {
  static ProbeForm* self;  // the creation pointer, as the form sees it while constructing
  ProbeForm* seenWhileConstructing = nullptr;
  std::string name;

  // The name is still empty here, so a plain ProbeForm journals "create " with nothing after it.
  explicit ProbeForm(QWidget* owner) : QWidget(owner) { seenWhileConstructing = self; }
  void FormCreate(TObject*) { journal.push_back("create " + name); }
  void FormDestroy(TObject*) { journal.push_back("destroy " + name); }
};
ProbeForm* ProbeForm::self = nullptr;

// Sets its name while constructing, so the later FormCreate already journals "create second". The
// base constructor reads ProbeForm::self, not the pointer declared here.
struct SecondForm : ProbeForm {
  static SecondForm* self;
  explicit SecondForm(QWidget* owner) : ProbeForm(owner) { name = "second"; }
};
SecondForm* SecondForm::self = nullptr;

struct FailingConstructor : QWidget {
  explicit FailingConstructor(QWidget*) { throw Exception("constructor failed"); }
};

struct FailingEvents : QWidget {
  explicit FailingEvents(QWidget* owner) : QWidget(owner) {}
  // A standard exception here and an Exception in FormDestroy, so the reporting is tried with both
  // types.
  void FormCreate(TObject*) { throw std::length_error("create failed"); }
  void FormDestroy(TObject*) { throw Exception("destroy failed"); }
};

struct FailingClick : QWidget {
  explicit FailingClick(QWidget* owner) : QWidget(owner) {}
  void mousePressEvent(QMouseEvent*) override { throw Exception("handler failed"); }
};

class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    journal.clear();
    // The recorder stands in for the message box and answers OK, so no test waits for a click. It
    // captures this, so TearDown has to remove it before the fixture goes.
    SetMessageBoxRecorder([this](const MessageBoxCall& call) {
      boxes.push_back(call);
      return IDOK;
    });
    // The application object is shared by the tests and one of them changes the title, so each
    // starts by setting it again.
    Application->Title = "Pinlatch";
  }
  void TearDown() override {
    // Forms go while the recorder is still set, so an error from a FormDestroy lands in boxes.
    // Tests that destroyed their forms themselves come through here a second time.
    Application->DestroyForms();
    SetMessageBoxRecorder(nullptr);
  }
  std::vector<MessageBoxCall> boxes;
};

TEST_F(ApplicationTest, CreateFormSetsThePointerBeforeTheConstructorRuns) {
  Application->CreateForm(ProbeForm::self);
  ASSERT_NE(ProbeForm::self, nullptr);
  EXPECT_EQ(ProbeForm::self->seenWhileConstructing, ProbeForm::self);
  EXPECT_EQ(Application->MainForm(), ProbeForm::self);
  EXPECT_EQ(journal, std::vector<std::string>{"create "});
}

TEST_F(ApplicationTest, AFailingConstructorPropagatesAndClearsThePointer) {
  // A non-null start value, never dereferenced: were it null already, the check below could not
  // tell a cleared pointer from an untouched one.
  FailingConstructor* form = reinterpret_cast<FailingConstructor*>(0x1);
  EXPECT_THROW(Application->CreateForm(form), Exception);
  EXPECT_EQ(form, nullptr);
  EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST_F(ApplicationTest, EscapedCreateAndDestroyEventsAreReportedAndWorkGoesOn) {
  FailingEvents* failing = nullptr;
  Application->CreateForm(failing);
  ASSERT_NE(failing, nullptr);
  Application->CreateForm(SecondForm::self);
  // Called here and not left to TearDown, so that the destroy error is in boxes before the checks.
  // The second form goes first, then the failing one, whose events journal nothing.
  Application->DestroyForms();

  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "create failed");
  EXPECT_EQ(boxes[0].caption, "Pinlatch");
  EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONSTOP);
  EXPECT_EQ(boxes[1].text, "destroy failed");
  EXPECT_EQ(journal, (std::vector<std::string>{"create second", "destroy second"}));
}

TEST_F(ApplicationTest, FormsAreDestroyedLastCreatedFirst) {
  Application->CreateForm(ProbeForm::self);
  // Named only after its FormCreate has run, hence "create " but "destroy first" in the journal.
  ProbeForm::self->name = "first";
  Application->CreateForm(SecondForm::self);
  Application->DestroyForms();
  EXPECT_EQ(journal, (std::vector<std::string>{"create ", "create second", "destroy second",
                                               "destroy first"}));
  EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST_F(ApplicationTest, ShowExceptionUsesTheTitleAsCaption) {
  Application->Title = "Other title";
  Application->ShowException(Exception("It broke"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Other title");
  EXPECT_EQ(boxes[0].text, "It broke");
}

TEST_F(ApplicationTest, RunReportsHandlerExceptionsAndEndsWhenTheMainFormCloses) {
  FailingClick* form = nullptr;
  Application->CreateForm(form);
  // Queued before Run, so it fires once the event loop is turning. If the first press let its
  // exception out of sendEvent, neither the second press nor the close would be reached; two boxes
  // show that both were delivered.
  QTimer::singleShot(0, [form] {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form, &press);
    QApplication::sendEvent(form, &press);
    form->close();
  });
  Application->Run();
  // The form is still used after Run, so closing the main form may hide it but must not delete it;
  // TearDown destroys it.
  EXPECT_FALSE(form->isVisible());
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "handler failed");
}

// Only the last dot of the last component counts: "/opt/a.b.c" becomes "/opt/a.b.ini", while the
// dot in the folder "pin.latch" is left alone and the extension is appended.
TEST(ChangeFileExtTest, ReplacesOrAppendsTheExtensionOfTheLastComponent) {
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"/opt/pinlatch/pinlatch", "/opt/pinlatch/pinlatch.ini"},
      {"/opt/pinlatch/pinlatch.exe", "/opt/pinlatch/pinlatch.ini"},
      {"/opt/pin.latch/pinlatch", "/opt/pin.latch/pinlatch.ini"},
      {"/opt/a.b.c", "/opt/a.b.ini"},
      {"relative", "relative.ini"},
  };
  for (const auto& c : cases) EXPECT_EQ(ChangeFileExt(c.path, ".ini"), c.expected) << c.path;
}

}  // namespace
