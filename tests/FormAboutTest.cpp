// The about box and the version text it shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QRegularExpression>
#include <QTest>

#include "forms/FormAbout.h"
#include "platform/qt/Application.h"
#include "tests/support/ElfFile.h"
#include "tests/support/ModalDialog.h"
#include "tests/support/TempFolder.h"

namespace {

// ---- GetFileVersionText -----------------------------------------------------

struct VersionTextCase {
  // The version numbers put into the test file, and the text that must be read back from it.
  VS_FIXEDFILEINFO fixed;
  const char* text;
};
// GoogleTest finds this by the argument's type and uses it to print the parameter; without it a
// failure would show the bytes of the struct. It has to stay in the same namespace as
// VersionTextCase.
void PrintTo(const VersionTextCase& c, std::ostream* out) { *out << c.text; }

class VersionText : public ::testing::TestWithParam<VersionTextCase> {
 protected:
  TempFolder folder;
};

// Writes a small ELF file holding the given version and reads the text back by its path. 65535 is
// the largest value of a 16-bit part, so these cases show that no part is taken as negative or
// cut.
TEST_P(VersionText, IsTheFileVersionInDecimalParts) {
  const std::string path = folder / "program";
  WriteWholeFile(path, ElfWithFixedInfo(GetParam().fixed));
  EXPECT_EQ(GetFileVersionText(path), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, VersionText,
    ::testing::Values(VersionTextCase{FixedInfo(1, 2, 3, 4), "1.2.3.4"},
                      VersionTextCase{FixedInfo(10, 0, 65535, 7), "10.0.65535.7"},
                      VersionTextCase{FixedInfo(0, 0, 0, 0), "0.0.0.0"},
                      VersionTextCase{FixedInfo(65535, 65535, 65535, 65535),
                                      "65535.65535.65535.65535"},
                      // The product version is not what the text shows.
                      VersionTextCase{FixedInfo(1, 2, 3, 4, 9, 8, 7, 6), "1.2.3.4"}));

TEST(VersionText, IsEmptyWithoutAReadableVersion) {
  // The plain tests of this name do not use the fixture above, so this one makes its own folder.
  TempFolder folder;
  const std::string withoutNote = folder / "plain";
  WriteWholeFile(withoutNote, BuildElf(ElfImage{}));
  const std::string versioned = ElfWithVersion(1, 2, 3, 4);
  const std::string truncated = folder / "truncated";
  // Only the last byte is cut off, so the file still begins like a valid one and the reader has to
  // notice that its end is gone.
  WriteWholeFile(truncated, versioned.substr(0, versioned.size() - 1));

  // Four ways to have no version: a file without the note, one cut short, a path where nothing
  // exists, and an empty name. Each must give an empty text.
  for (const std::string& name : {withoutNote, truncated, folder / "missing", std::string()}) {
    EXPECT_EQ(GetFileVersionText(name), "") << "'" << name << "'";
  }
}

TEST(VersionText, OfTheBuiltProgramIsTheProjectVersion) {
  // Path and version are macros set by the build, so this reads the real program and fails if the
  // version stored in it differs from the project's.
  EXPECT_EQ(GetFileVersionText(PINLATCH_PROGRAM_PATH), PINLATCH_PROJECT_VERSION);
}

// ---- The box ------------------------------------------------------------------

class AboutBox : public ::testing::Test {
 protected:
  // The box reads the version from the file that Application names as the program, so each test
  // writes its own file there before it makes the box. TearDown takes the name back, as
  // Application outlives the test.
  void SetUp() override { Application->SetExeNameForTests(program); }
  void TearDown() override { Application->SetExeNameForTests(""); }

  // folder must be declared before program, whose initial value is built from it.
  TempFolder folder;
  const std::string program = folder / "pinlatch";
};

TEST_F(AboutBox, ShowsTheVersionReadWhenItWasMadeEachTimeItIsShown) {
  WriteWholeFile(program, ElfWithVersion(1, 2, 3, 4));
  TfrmAbout about(nullptr);
  WriteWholeFile(program, ElfWithVersion(10, 0, 65535, 7));

  for (int showing = 1; showing <= 2; ++showing) {
    QString shown;
    // The function runs while the box is open and has to end the showing itself, here by the OK
    // button.
    RunModal(about, [&] {
      shown = about.lblVersion->text();
      QTest::mouseClick(about.OKButton, Qt::LeftButton);
    });
    EXPECT_EQ(shown, "1.2.3.4") << "showing " << showing;
  }
}

TEST_F(AboutBox, WithoutAVersionShowsAnEmptyVersionAndTheRestAsUsual) {
  WriteWholeFile(program, BuildElf(ElfImage{}));
  TfrmAbout about(nullptr);
  RunModal(about, [&] {
    EXPECT_EQ(about.lblVersion->text(), "");
    EXPECT_EQ(about.ProductName->text(), "Pinlatch");
    EXPECT_TRUE(about.ProductName->font().bold());
    EXPECT_EQ(about.Version->text(), "Version");
    EXPECT_EQ(about.lblBuilt->text(), "Built");
    // The compiler's date and time: "Mmm dd yyyy", the day padded with a blank.
    const QRegularExpression stamp(
        "^(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 1-3][0-9] [0-9]{4}, "
        "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]$");
    EXPECT_TRUE(stamp.match(about.lblBuildTimestamp->text()).hasMatch())
        << about.lblBuildTimestamp->text().toStdString();
    about.close();
  });
}

TEST_F(AboutBox, ShowsTheProgramIconAndItsLicence) {
  WriteWholeFile(program, ElfWithVersion(1, 2, 3, 4));
  // A colour unlikely to appear by default, so finding it proves that the picture came from the
  // window icon set here.
  const QColor green(0x12, 0x9a, 0x5c);
  QPixmap picture(48, 48);
  picture.fill(green);
  // The window icon belongs to the whole application, so the old one is kept and put back. This
  // happens before the first assertion, which could leave the test early.
  const QIcon programIcon = QApplication::windowIcon();
  QApplication::setWindowIcon(QIcon(picture));
  TfrmAbout about(nullptr);
  QImage shown;
  QString licence;
  RunModal(about, [&] {
    // Copied while the box is open and checked after it has closed.
    shown = about.ProgramIcon->pixmap().toImage();
    licence = about.lblLicence->text();
    about.close();
  });
  QApplication::setWindowIcon(programIcon);

  ASSERT_FALSE(shown.isNull()) << "a blank square where the icon belongs";
  // The middle of the picture is compared, away from edges that scaling could blend.
  EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), green);
  EXPECT_TRUE(licence.contains("GPL-3.0-or-later")) << licence.toStdString();
}

TEST_F(AboutBox, OkAndEnterEndTheShowingWithResultOk) {
  WriteWholeFile(program, ElfWithVersion(1, 2, 3, 4));
  TfrmAbout about(nullptr);
  // The same box is shown twice, so the second result must come from the Enter key and not from a
  // box still closed by the first.
  EXPECT_EQ(RunModal(about, [&] { QTest::mouseClick(about.OKButton, Qt::LeftButton); }), IDOK);
  EXPECT_EQ(RunModal(about, [&] { QTest::keyClick(&about, Qt::Key_Return); }), IDOK);
}

}  // namespace
