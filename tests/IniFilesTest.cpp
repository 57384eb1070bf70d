// TIniFile: the integer and boolean forms it reads, when its writes reach the
// file, and the exception a failed write raises.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>

#include "platform/vcl/IniFiles.h"
#include "tests/support/TempFolder.h"

namespace {

class IniFileTest : public ::testing::Test {
 protected:
  TempFolder folder;
  // Built from folder, so it must stay declared after it: members are initialized in the order of
  // their declaration.
  const std::string path = folder / "settings.ini";

  void StoreValue(const std::string& value) { WriteWholeFile(path, "[s]\r\nk=" + value + "\r\n"); }
};

struct IntegerCase {
  const char* text;
  int expected;
};

// No case below has 77 as the value of its text, so a result of 77 can only be the default.
constexpr int kDefault = 77;

TEST_F(IniFileTest, ReadIntegerTakesDecimalAndHexadecimalFormsOnly) {
  // Decimal text must fit a signed int, so 2147483648 gives the default. Hexadecimal text is taken
  // as a 32-bit pattern: 0xFFFFFFFB is 4294967291, which as a signed int is -5. Leading zeros do
  // not count towards the 32 bits, but 0x100000000 needs 33 and is refused. A sign is allowed on
  // decimal text only.
  const IntegerCase cases[] = {
      {"42", 42},
      {"  42\t", 42},
      {"+7", 7},
      {"-7", -7},
      {"-0", 0},
      {"007", 7},
      {"\"15\"", 15},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"2147483648", kDefault},
      {"-2147483649", kDefault},
      {"99999999999999999999999999", kDefault},
      {"0x10", 16},
      {"0X1f", 31},
      {"0x0000000000000010", 16},
      {"0x7FFFFFFF", INT_MAX},
      {"0xFFFFFFFF", -1},
      {"0xFFFFFFFB", -5},
      {"0x100000000", kDefault},
      {"0x", kDefault},
      {"0xG", kDefault},
      {"-0x10", kDefault},
      {"0x-1", kDefault},
      {"", kDefault},
      {"+", kDefault},
      {"-", kDefault},
      {"abc", kDefault},
      {"12abc", kDefault},
      {"1 2", kDefault},
      {"1.5", kDefault},
      {"1e3", kDefault},
      {"yes", kDefault},
      {"$10", kDefault},
  };
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(c.text);
    StoreValue(c.text);
    // A new object is needed for each case, as one that has read the file keeps what it saw then.
    EXPECT_EQ(TIniFile(path).ReadInteger("s", "k", kDefault), c.expected);
  }
  EXPECT_EQ(TIniFile(path).ReadInteger("s", "missing", kDefault), kDefault);
}

TEST_F(IniFileTest, ReadBoolIsNonZeroOrTheDefault) {
  struct Case {
    const char* text;
    bool def;
    bool expected;
  };
  // The text goes by the integer rules, so 0x0 is false and -1 is true. Words such as yes and true
  // are not numbers and give the default, as does a number out of range.
  const Case cases[] = {
      {"1", false, true},    {"0", true, false},          {"2", false, true},
      {"-1", false, true},   {"0x0", true, false},        {" 1 ", false, true},
      {"yes", false, false}, {"yes", true, true},         {"true", false, false},
      {"", true, true},      {"99999999999", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.def ? " default true" : " default false"));
    StoreValue(c.text);
    EXPECT_EQ(TIniFile(path).ReadBool("s", "k", c.def), c.expected);
  }
}

TEST_F(IniFileTest, LongValuesComeBackWhole) {
  const std::string text(100000, 'v');
  StoreValue(text);
  EXPECT_EQ(TIniFile(path).ReadString("s", "k", ""), text);
  // The value is 5 after 5000 zeros: the length of the text must not be mistaken for an overflow.
  StoreValue(std::string(5000, '0') + "5");
  EXPECT_EQ(TIniFile(path).ReadInteger("s", "k", kDefault), 5);
}

TEST_F(IniFileTest, WritesGoToTheFileTogetherAsPlainText) {
  TIniFile ini(path);
  ini.WriteInteger("s", "min", INT_MIN);
  ini.WriteInteger("s", "zero", 0);
  ini.WriteInteger("s", "max", INT_MAX);
  ini.WriteBool("s", "yes", true);
  ini.WriteBool("s", "no", false);
  ini.WriteString("s", "text", "a b");
  // Section and key names match without regard to case or outer spaces, so this replaces the value
  // of zero. The line keeps its place and its first spelling in the file.
  ini.WriteString("S", " Zero ", "-0");
  ini.WriteString("s", "quoted", " 'q' ");
  // Nothing is on disk before UpdateFile, yet the reads below already see the pending values.
  // Reading strips the outer spaces and quotes from the last value, while the file gets it as it
  // was given.
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(ini.ReadInteger("s", "min", 0), INT_MIN);
  EXPECT_EQ(ini.ReadString("s", "zero", ""), "-0");
  EXPECT_EQ(ini.ReadString("s", "quoted", ""), "q");

  ini.UpdateFile();
  EXPECT_EQ(ini.ReadString("s", "quoted", ""), "q");
  EXPECT_EQ(ReadWholeFile(path),
            "[s]\r\nmin=-2147483648\r\nzero=-0\r\nmax=2147483647\r\nyes=1\r\nno=0\r\n"
            "text=a b\r\nquoted= 'q' \r\n");
  EXPECT_EQ(ini.FileName(), path);
}

TEST_F(IniFileTest, ReadsTakeTheFileAsItWasAtTheFirstRead) {
  StoreValue("1");
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadInteger("s", "k", kDefault), 1);
  StoreValue("2");
  // The object answers from what it read first, so a change made by others shows up only in a new
  // object.
  EXPECT_EQ(ini.ReadInteger("s", "k", kDefault), 1);
  EXPECT_EQ(TIniFile(path).ReadInteger("s", "k", kDefault), 2);
}

TEST_F(IniFileTest, WritesNotYetInTheFileGoThereWhenTheObjectGoes) {
  StoreValue("1");
  {
    TIniFile ini(path);
    ini.WriteInteger("s", "k", 2);
    ini.WriteInteger("t", "k", 3);
    // Still the old text while the object lives. Its destructor, at the end of this block, writes
    // both changes.
    EXPECT_EQ(ReadWholeFile(path), "[s]\r\nk=1\r\n");
  }
  EXPECT_EQ(ReadWholeFile(path), "[s]\r\nk=2\r\n[t]\r\nk=3\r\n");
}

TEST_F(IniFileTest, FailedWriteRaisesAnExceptionNamingTheFileAndChangesNothing) {
  const std::string missing = folder / "missing/settings.ini";
  TIniFile ini(missing);
  ini.WriteInteger("s", "k", 1);
  try {
    ini.UpdateFile();
    FAIL() << "no exception";
  } catch (const EIniFileException& e) {
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    EXPECT_EQ(e.ErrorCode, ENOENT);
  }

  StoreValue("1");
  chmod(path.c_str(), 0444);
  TIniFile readOnly(path);
  // One write changes a key and the other adds one, so a partly written file would show in the
  // comparison below.
  readOnly.WriteInteger("s", "k", 2);
  readOnly.WriteBool("s", "b", true);
  EXPECT_THROW(readOnly.UpdateFile(), Exception);
  EXPECT_EQ(ReadWholeFile(path), "[s]\r\nk=1\r\n");
}

TEST_F(IniFileTest, NameOrValueThatWouldNotReadBackRaisesAtOnce) {
  TIniFile ini(path);
  // Written out, this line would be a=b=x and read back as key a. In the same way a line break in
  // a value could begin a section of its own.
  EXPECT_THROW(ini.WriteString("s", "a=b", "x"), EIniFileException);
  EXPECT_THROW(ini.WriteInteger("s\n", "k", 1), EIniFileException);
  EXPECT_THROW(ini.WriteString("s", "k", "1\r\n[t]"), EIniFileException);
  // The refused writes must leave nothing pending, so there is nothing to write and no file
  // appears.
  ini.UpdateFile();
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
