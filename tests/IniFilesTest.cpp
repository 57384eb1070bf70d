// TIniFile: the integer and boolean forms it reads, the text it writes, and
// the exception a failed write raises.
#include <gtest/gtest.h>

#include <climits>

#include "platform/vcl/IniFiles.h"
#include "tests/support/TempFolder.h"

namespace {

class IniFileTest : public ::testing::Test {
 protected:
  TempFolder folder;
  const std::string path = folder / "settings.ini";

  void StoreValue(const std::string& value) { WriteWholeFile(path, "[s]\r\nk=" + value + "\r\n"); }
};

struct IntegerCase {
  const char* text;
  int expected;
};

constexpr int kDefault = 77;

TEST_F(IniFileTest, ReadIntegerTakesDecimalAndHexadecimalFormsOnly) {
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
  StoreValue(std::string(5000, '0') + "5");
  EXPECT_EQ(TIniFile(path).ReadInteger("s", "k", kDefault), 5);
}

TEST_F(IniFileTest, WritesIntegersAndBooleansAsPlainText) {
  TIniFile ini(path);
  ini.WriteInteger("s", "min", INT_MIN);
  ini.WriteInteger("s", "zero", 0);
  ini.WriteInteger("s", "max", INT_MAX);
  ini.WriteBool("s", "yes", true);
  ini.WriteBool("s", "no", false);
  ini.WriteString("s", "text", "a b");
  EXPECT_EQ(ReadWholeFile(path),
            "[s]\r\nmin=-2147483648\r\nzero=0\r\nmax=2147483647\r\nyes=1\r\nno=0\r\ntext=a b\r\n");
  EXPECT_EQ(ini.FileName(), path);
}

TEST_F(IniFileTest, FailedWriteRaisesAnExceptionNamingTheFile) {
  const std::string missing = folder / "missing/settings.ini";
  TIniFile ini(missing);
  try {
    ini.WriteInteger("s", "k", 1);
    FAIL() << "no exception";
  } catch (const EIniFileException& e) {
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
  }
  EXPECT_THROW(ini.WriteBool("s", "k", true), Exception);
  EXPECT_THROW(ini.WriteString("s", "k", "x"), EIniFileException);
}

}  // namespace
