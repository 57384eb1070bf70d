#include "platform/posix/ProfileFile.h"

#include <cerrno>
#include <optional>
#include <string_view>

#include "platform/posix/FileUpdate.h"
#include "platform/posix/Utf16.h"

namespace profilefile {
namespace {

constexpr std::string_view kUtf16ByteOrderMark = "\xFF\xFE";

bool IsUtf16(std::string_view bytes) {
  return bytes.substr(0, kUtf16ByteOrderMark.size()) == kUtf16ByteOrderMark;
}

std::string NarrowFromUtf16(std::string_view bytes) {
  return utf16::NarrowFromLittleEndian(bytes.substr(kUtf16ByteOrderMark.size()));
}

}  // namespace

int Load(const std::string& path, std::string& text) {
  if (const int error = fileupdate::ReadAll(path, text)) return error;
  if (IsUtf16(text)) text = NarrowFromUtf16(text);
  return 0;
}

int Store(const std::string& path, const std::vector<initext::Edit>& edits) {
  fileupdate::Update update;
  if (const int error = fileupdate::Begin(path, update)) return error;
  if (!IsUtf16(update.content))
    return fileupdate::Commit(update, initext::WithValues(update.content, edits));
  if (update.content.size() % 2 != 0) return EILSEQ;
  std::optional<std::string> units =
      utf16::LittleEndianFromNarrow(initext::WithValues(NarrowFromUtf16(update.content), edits));
  if (!units) return EILSEQ;
  units->insert(0, kUtf16ByteOrderMark);
  return fileupdate::Commit(update, *units);
}

}  // namespace profilefile
