#include "platform/qt/MessageBox.h"

#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>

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

QString FromText(const std::string& text) { return QString::fromLocal8Bit(text.c_str()); }

}  // namespace

void SetMessageBoxRecorder(MessageBoxRecorder recorder) { Recorder() = std::move(recorder); }

int MessageBoxWithHeading(HWND owner, const std::string& heading, const std::string& text,
                          const std::string& caption, UINT type) {
  if (Recorder()) return Recorder()({owner, heading, text, caption, type});

  const bool question = (type & 0x0Fu) == MB_YESNO;
  QMessageBox box(IconFor(type), FromText(caption), QString(),
                  question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, WidgetOf(owner));
  if (heading.empty()) {
    box.setTextFormat(Qt::PlainText);
    box.setText(FromText(text));
  } else {
    box.setTextFormat(Qt::RichText);
    box.setText("<b>" + FromText(heading).toHtmlEscaped() + "</b>");
    box.setInformativeText(Qt::convertFromPlainText(FromText(text)));
    // Each line whole: a device path or a command is no place to wrap.
    if (auto* label = box.findChild<QLabel*>("qt_msgbox_informativelabel"))
      label->setWordWrap(false);
  }
  const int answer = ShowModal(&box);
  if (question) return answer == QMessageBox::Yes ? IDYES : IDNO;
  return IDOK;
}

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  return MessageBoxWithHeading(hWnd, {}, lpText ? lpText : "", lpCaption ? lpCaption : "", uType);
}
