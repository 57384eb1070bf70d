// A writer killed at any moment leaves the INI file whole: it holds one of the
// two records it was writing, all eight values of it, and nothing else changed.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <map>
#include <sstream>
#include <thread>

#include "settings/Settings.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SettingsRecords.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr int kKills = 200;

// The text Write gives each key of record.
std::map<std::string, std::string> KeyTexts(const SettingsRecord& record) {
  const auto flag = [](bool value) { return std::string(value ? "1" : "0"); };
  return {{"AppWidth", std::to_string(record.AppWidth)},
          {"AppHeight", std::to_string(record.AppHeight)},
          {"AppPositionX", std::to_string(record.AppPositionX)},
          {"AppPositionY", std::to_string(record.AppPositionY)},
          {"Maximized", flag(record.Maximized)},
          {"AlwaysOnTop", flag(record.AlwaysOnTop)},
          {"LogToFile", flag(record.LogToFile)},
          {"MaxUiLogLines", std::to_string(static_cast<std::int32_t>(record.MaxUiLogLines))}};
}

// Whether text holds one of the writer's two records whole: all eight keys
// with the values of the same record. masked is text with those values
// replaced by "*", to compare the rest of the file.
::testing::AssertionResult HoldsOneWholeRecord(const std::string& text, std::string& masked) {
  const auto a = KeyTexts(WriterRecordA()), b = KeyTexts(WriterRecordB());
  std::map<std::string, std::string> found;
  std::istringstream lines(text);
  masked.clear();
  for (std::string line; std::getline(lines, line);) {
    const std::size_t equals = line.find('=');
    const std::string key = line.substr(0, equals);
    if (equals != std::string::npos && a.count(key)) {
      std::string value = line.substr(equals + 1);
      if (!value.empty() && value.back() == '\r') value.pop_back();
      found[key] = value;
      line = key + "=*" + (line.back() == '\r' ? "\r" : "");
    }
    masked += line + (lines.eof() ? "" : "\n");
  }
  if (found == a || found == b) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not one whole record:\n" << text;
}

std::size_t TempFilesIn(const std::string& folder, const std::string& iniName) {
  return Snapshot(folder).size() - Snapshot(folder).count(iniName);
}

TEST(IniKillTest, FileHoldsOneWholeRecordWheneverItsWriterIsKilled) {
  const TempFolder folder;
  const std::string path = folder / "Pinlatch.ini";
  WriteWholeFile(path, "\xEF\xBB\xBF; edited by hand\r\n[Other]\nKey=value\n\n");
  ASSERT_TRUE(WriterRecordA().Write(path));
  std::string shape;
  ASSERT_TRUE(HoldsOneWholeRecord(ReadWholeFile(path), shape));

  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    int output = -1;
    const pid_t writer = StartProcess({INI_WRITER_PATH, "loop", path}, &output);
    ASSERT_GT(writer, 0);
    const bool started = ReadOneByte(output, 10000);
    close(output);
    if (started) {
      // Spread the kills over several writes of the loop.
      std::this_thread::sleep_for(std::chrono::microseconds(kill * 7919 % 25000));
    }
    ::kill(writer, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(started) << "the writer never finished its first write";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;

    std::string masked;
    ASSERT_TRUE(HoldsOneWholeRecord(ReadWholeFile(path), masked));
    ASSERT_EQ(masked, shape);
    ASSERT_LE(TempFilesIn(folder.Path(), "Pinlatch.ini"), 1u);
  }
  // The next write clears what the last writer left.
  ASSERT_TRUE(WriterRecordB().Write(path));
  EXPECT_EQ(TempFilesIn(folder.Path(), "Pinlatch.ini"), 0u);
}

}  // namespace
