#include "platform/qt/MessageBox.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QTextDocument>
#include <algorithm>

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

// The text without the line breaks that end it (the system's texts end in
// one), which would show as an empty last line.
QString WithoutTrailingBreaks(const std::string& text) {
  QString shown = FromText(text);
  while (shown.endsWith(u'\n') || shown.endsWith(u'\r')) shown.chop(1);
  return shown;
}

// How wide a long text stands: as wide as QMessageBox lets a text grow before
// it wraps it.
int LongTextWidth(const QRect& screen) { return std::min(screen.width() / 2, 500); }

// A text that would stand taller than half the screen scrolls within the box,
// so that the box, its end and its buttons stay on the screen. Measured
// wrapped at spaces and, where a word is wider than the line, anywhere, as
// QMessageBox wraps it.
bool IsTall(const QString& text, const QFont& font, const QRect& screen) {
  const QRect line(0, 0, LongTextWidth(screen), screen.height());
  return QFontMetrics(font).boundingRect(line, Qt::TextWordWrap, text).height() >
         screen.height() / 2;
}

// Puts text under the box's first line, in a scroll area half the screen's
// height; it can be selected, and so copied whole.
void AddScrolledText(QMessageBox& box, const QString& text, const QRect& screen) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setWidget(label);
  scroll->setFixedSize(LongTextWidth(screen), screen.height() / 2);
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  const int first = grid->indexOf(box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")));
  int row = 0, column = 0, rows = 0, columns = 0;
  grid->getItemPosition(first, &row, &column, &rows, &columns);
  grid->addWidget(scroll, row + 1, column);
}

}  // namespace

void SetMessageBoxRecorder(MessageBoxRecorder recorder) { Recorder() = std::move(recorder); }

int MessageBoxWithHeading(HWND owner, const std::string& heading, const std::string& text,
                          const std::string& caption, UINT type) {
  if (Recorder()) return Recorder()({owner, heading, text, caption, type});

  const bool question = (type & 0x0Fu) == MB_YESNO;
  QMessageBox box(IconFor(type), FromText(caption), QString(),
                  question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, WidgetOf(owner));
  const QString shown = WithoutTrailingBreaks(text);
  const QRect screen = box.screen()->availableGeometry();
  const bool tall = IsTall(shown, box.font(), screen);
  if (heading.empty()) {
    box.setTextFormat(Qt::PlainText);
    box.setText(tall ? QString() : shown);
  } else {
    box.setTextFormat(Qt::RichText);
    box.setText("<b>" + FromText(heading).toHtmlEscaped() + "</b>");
    if (!tall) box.setInformativeText(Qt::convertFromPlainText(shown, Qt::WhiteSpaceNormal));
  }
  if (tall) AddScrolledText(box, shown, screen);
  const int answer = ShowModal(&box);
  if (question) return answer == QMessageBox::Yes ? IDYES : IDNO;
  return IDOK;
}

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  return MessageBoxWithHeading(hWnd, {}, lpText ? lpText : "", lpCaption ? lpCaption : "", uType);
}
