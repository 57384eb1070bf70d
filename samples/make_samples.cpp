// Writes the sample recordings and their README into the folder given:
//   make_samples FOLDER
// The build runs it; the same sources give the same files byte for byte.
#include <cstdio>
#include <cstring>
#include <string>

#include "pins/RecordingFiles.h"
#include "samples/Samples.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_samples FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::vector<samples::Sample> all = samples::All();
  for (const samples::Sample& sample : all) {
    const std::string path = folder + "/" + sample.file;
    if (const int error = SaveVcd(QString::fromStdString(path), sample.recording)) {
      std::fprintf(stderr, "make_samples: %s: %s\n", path.c_str(), std::strerror(error));
      return 1;
    }
  }
  // Written last: the build takes it as the sign that every sample is there.
  const std::string readme = folder + "/README";
  std::string text = samples::ReadmeText(all);
  const auto make = [&text](const TextDrain& drain) { return drain(text, 1.0); };
  if (const int error = SaveText(QString::fromStdString(readme), make, {})) {
    std::fprintf(stderr, "make_samples: %s: %s\n", readme.c_str(), std::strerror(error));
    return 1;
  }
  return 0;
}
