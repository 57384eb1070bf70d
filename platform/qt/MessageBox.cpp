#include "platform/qt/MessageBox.h"

#include <QMessageBox>

#include "platform/qt/Forms.h"

namespace {

MessageBoxRecorder& Recorder() {
  static MessageBoxRecorder recorder;
  return recorder;
}

QMessageBox::Icon IconFor(UINT type) {
  switch (type & 0xF0u) {
    case MB_ICONHAND:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
      return QMessageBox::Warning;
    default:
      return QMessageBox::NoIcon;
  }
}

}  // namespace

void SetMessageBoxRecorder(MessageBoxRecorder recorder) { Recorder() = std::move(recorder); }

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  const std::string text = lpText ? lpText : "";
  const std::string caption = lpCaption ? lpCaption : "";
  if (Recorder()) return Recorder()({hWnd, text, caption, uType});

  const bool question = (uType & 0x0Fu) == MB_YESNO;
  QMessageBox box(IconFor(uType), QString::fromLocal8Bit(caption.c_str()),
                  QString::fromLocal8Bit(text.c_str()),
                  question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, WidgetOf(hWnd));
  box.setTextFormat(Qt::PlainText);
  const int answer = box.exec();
  if (question) return answer == QMessageBox::Yes ? IDYES : IDNO;
  return IDOK;
}
