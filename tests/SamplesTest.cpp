// The sample recordings as the build made them: each read back and decoded by
// its decoder, with the pins and options its README gives, as what it was
// made from; made again, twice, they are the same files byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "pins/RecordingFiles.h"
#include "pins/SampleFolder.h"
#include "samples/Samples.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DecoderLibraryTest.h"
#include "tests/support/TempFolder.h"

namespace {

using Samples = DecoderLibraryTest;

// The folder of samples the build made.
const std::string Built = PINLATCH_SAMPLES_DIR;

// Checks the sample recordings from three sides: what they decode to, whether making them again
// gives the same bytes, and where the program looks for them. The decoding test opens each file
// the build made, runs a stack of decoders on it and compares the output with the data in samples.
// The second test runs the sample maker in a child process and compares whole folders. Looking up
// a sample by a file name that isn't there throws, so a misspelt case fails with that name.
const samples::Sample& Named(const std::vector<samples::Sample>& all, const std::string& file) {
  for (const samples::Sample& sample : all)
    if (sample.file == file) return sample;
  throw std::runtime_error("no sample " + file);
}

TEST_F(Samples, EachDecodesAsWhatItWasMadeFrom) {
  using namespace samples;
  // Kept in a variable because Named returns a reference into this vector; called on a temporary,
  // it would leave the reference dangling.
  const std::vector<Sample> all = All();
  DecoderSetup echo = Named(all, "uart-9600.vcd").decoder;
  echo.pins["rx"] = 15;  // ERROR, which the plug drives from D0
  const struct {
    const char* file;
    // Left empty, it stands for the one decoder that the sample itself names.
    DecoderStack stack;
    const char* classId;
    std::vector<std::string> expected;
  } cases[] = {
      {"parallel-strobe.vcd", {}, "items", HexTexts(ParallelBytes, "%02x")},
      {"uart-9600.vcd", {}, "rx-data", HexTexts(UartBytes)},
      {"uart-9600.vcd", {echo}, "rx-data", HexTexts(UartBytes)},
      {"spi-flash-id.vcd", {}, "mosi-data", HexTexts(SpiSent)},
      {"spi-flash-id.vcd", {}, "miso-data", HexTexts(SpiAnswer)},
      {"spi-flash-id.vcd",
       {Named(all, "spi-flash-id.vcd").decoder, {"spiflash", {}, {}}},
       "field",
       {"Command: Read identification (RDID)", "Manufacturer ID: 0xef", "Memory type: 0x40",
        "Device ID: 0x18"}},
      {"stepper-step-dir.vcd", {}, "position", StepperPositions(StepperMoves)},
  };
  for (const auto& [file, stack, classId, expected] : cases) {
    SCOPED_TRACE(std::string(file) + " " + classId);
    Recording recording;
    const OpenResult opened = OpenVcd(QString::fromStdString(Built + "/" + file), recording);
    // Ends the whole test, not just this case, since an unopened recording has nothing to decode.
    ASSERT_TRUE(opened.Opened()) << opened.systemError << opened.refusal.toStdString();
    EXPECT_EQ(recording.port, "demo");
    DecodeRequest request;
    request.stacks.push_back(stack.empty() ? DecoderStack{Named(all, file).decoder} : stack);
    const DecodeResult result = Decode(recording, request);
    EXPECT_EQ(result.error, "");
    // Takes the output of the last decoder in the first stack: for spi with spiflash on top the
    // size is 2, so index 1 picks the fields of spiflash and not the bytes of spi.
    EXPECT_EQ(Texts(result, request, 0, request.stacks[0].size() - 1, classId), expected);
  }
}

TEST(SamplesMade, TwiceAreTheSameFilesAsTheBuildsAndTheReadmeNamesEach) {
  // Two runs into separate folders show that the output depends on neither the folder nor the time
  // of the run.
  TempFolder first, second;
  for (const TempFolder* folder : {&first, &second}) {
    const pid_t maker = StartProcess({MAKE_SAMPLES_PATH, folder->Path()});
    ASSERT_GT(maker, 0);
    int status = 0;
    // The time limit turns a maker that never ends into a failure instead of a stuck test run.
    ASSERT_TRUE(WaitForExitWithin(maker, std::chrono::seconds(60), status)) << "make_samples hangs";
    // The exit code means something only after a normal exit, so WIFEXITED has to come first; a
    // maker killed by a signal fails here too.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  const std::map<std::string, std::string> made = Snapshot(first.Path());
  EXPECT_EQ(Snapshot(second.Path()), made);
  EXPECT_EQ(Snapshot(Built), made);
  const std::vector<samples::Sample> all = samples::All();
  // One file more than there are samples, for the README. Together with the check of each name
  // below, this rules out stray files.
  EXPECT_EQ(made.size(), all.size() + 1);
  const std::string readme = ReadWholeFile(first / "README");
  for (const samples::Sample& sample : all) {
    EXPECT_TRUE(made.count(sample.file)) << sample.file;
    EXPECT_NE(readme.find(sample.file + "\n  " + sample.about + ".\n  Decode with " +
                          samples::DecodeHint(sample.decoder) + ".\n"),
              std::string::npos)
        << readme;
  }
}

// The folders are made one at a time, the installed one before the build's own, so that the last
// step shows which wins when both exist. The program file is never created: the answer rests on
// its path.
TEST(SamplesMade, AreFoundBesideABuildAndWhereThePackageInstallsThem) {
  TempFolder root;
  std::filesystem::create_directories(root / "usr/bin");
  EXPECT_EQ(SampleFolder(root / "usr/bin/pinlatch"), "") << "neither is there";
  std::filesystem::create_directories(root / "usr/share/pinlatch/samples");
  EXPECT_EQ(SampleFolder(root / "usr/bin/pinlatch"), root / "usr/share/pinlatch/samples");
  std::filesystem::create_directories(root / "usr/bin/samples");
  EXPECT_EQ(SampleFolder(root / "usr/bin/pinlatch"), root / "usr/bin/samples")
      << "a build's own come first";
}

}  // namespace
