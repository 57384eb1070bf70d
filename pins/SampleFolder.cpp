/*
 * Probes the disk for the samples folder, nearest candidate first.
 */
#include "pins/SampleFolder.h"

#include <filesystem>

std::string SampleFolder(const std::string& exePath) {
  const std::filesystem::path programFolder = std::filesystem::path(exePath).parent_path();
  for (const std::filesystem::path& folder :
       {programFolder / "samples", programFolder / ".." / "share" / "pinlatch" / "samples"}) {
    // With an error_code, is_directory reports failure as false rather than throwing.
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return folder.lexically_normal().string();
  }
  return {};
}
