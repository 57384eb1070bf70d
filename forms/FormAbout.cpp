/*
 * Fills the about box and reads a file's version resource. The version is found in three steps:
 * ask for the size, load the block, query its fixed part. A failed step gives an empty string, so
 * the label is then blank.
 */
#include "forms/FormAbout.h"

#include <memory>
#include <new>

#include "platform/qt/Application.h"
#include "platform/win32.h"

TfrmAbout* frmAbout = nullptr;

namespace {

// One of the sizes the program's icon comes in, so it is drawn unscaled.
constexpr QSize ProgramIconSize(48, 48);

// Takes 16 bits of half: 0x00020005 gives "2" with shift 16 and "5" with shift 0.
String VersionPart(DWORD half, int shift) { return IntToStr((half >> shift) & 0xFFFFu); }

String FixedFileVersionText(const VS_FIXEDFILEINFO& fixed) {
  return VersionPart(fixed.dwFileVersionMS, 16) + "." + VersionPart(fixed.dwFileVersionMS, 0) +
         "." + VersionPart(fixed.dwFileVersionLS, 16) + "." + VersionPart(fixed.dwFileVersionLS, 0);
}

}  // namespace

String GetFileVersionText(const String& fileName) {
  String result;
  DWORD unused = 0;
  const DWORD size = GetFileVersionInfoSizeA(fileName.c_str(), &unused);
  if (size == 0) return result;
  // With nothrow, a failed allocation gives a null pointer and the empty result, not an exception.
  const std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
  if (!buffer) return result;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  // The query needs the loaded block, so the order matters. fixed points into buffer and is valid
  // only while buffer lives.
  if (GetFileVersionInfoA(fileName.c_str(), 0, size, buffer.get()) &&
      VerQueryValueA(buffer.get(), "\\", reinterpret_cast<LPVOID*>(&fixed), &fixedSize) &&
      fixedSize >= sizeof(VS_FIXEDFILEINFO))
    result = FixedFileVersionText(*fixed);
  return result;
}

TfrmAbout::TfrmAbout(QWidget* owner) : TForm(owner) {
  setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

  lblVersion->setText(QString::fromLocal8Bit(GetFileVersionText(Application->ExeName()).c_str()));
  lblBuildTimestamp->setText(QStringLiteral(__DATE__ ", " __TIME__));
  // Labels fit their captions, whatever the font makes of them.
  lblVersion->adjustSize();
  lblBuildTimestamp->adjustSize();
}

void TfrmAbout::FormShow(TObject*) {
  // A picture once set is kept. At a pixel ratio of 2 the 48-unit icon is requested as 96 pixels.
  if (ProgramIcon->pixmap().isNull())
    ProgramIcon->setPixmap(windowIcon().pixmap(ProgramIconSize, devicePixelRatioF()));
}
