#include "platform/posix/ProfileFile.h"

#include <cerrno>
#include <optional>
#include <string_view>

#include "platform/posix/FileUpdate.h"
#include "platform/posix/Utf16.h"

namespace profilefile {
namespace {

using utf16::ByteOrder;

constexpr std::string_view kLittleEndianMark = "\xFF\xFE";
constexpr std::string_view kBigEndianMark = "\xFE\xFF";
constexpr std::size_t kMarkSize = 2;

std::string_view MarkOf(ByteOrder order) {
  return order == ByteOrder::LittleEndian ? kLittleEndianMark : kBigEndianMark;
}

// The byte order of a UTF-16 file, as its mark names it; none for 8-bit text.
std::optional<ByteOrder> Utf16OrderOf(std::string_view bytes) {
  for (const ByteOrder order : {ByteOrder::LittleEndian, ByteOrder::BigEndian})
    if (bytes.substr(0, kMarkSize) == MarkOf(order)) return order;
  return std::nullopt;
}

bool HasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// The file's new bytes in its own encoding; none when it is not text in it.
std::optional<std::string> Edited(std::string_view bytes, const std::vector<initext::Edit>& edits) {
  const std::optional<ByteOrder> order = Utf16OrderOf(bytes);
  if (!order) {
    if (HasNul(bytes)) return std::nullopt;
    return initext::WithValues(bytes, edits);
  }
  if (bytes.size() % 2 != 0) return std::nullopt;
  const std::string text = utf16::NarrowFromUnits(bytes.substr(kMarkSize), *order);
  if (HasNul(text)) return std::nullopt;
  std::optional<std::string> units =
      utf16::UnitsFromNarrow(initext::WithValues(text, edits), *order);
  if (units) units->insert(0, MarkOf(*order));
  return units;
}

}  // namespace

int Load(const std::string& path, std::string& text) {
  if (const int error = fileupdate::ReadAll(path, text, kMaxFileSize)) return error;
  if (const std::optional<ByteOrder> order = Utf16OrderOf(text))
    text = utf16::NarrowFromUnits(std::string_view(text).substr(kMarkSize), *order);
  return 0;
}

int Store(const std::string& path, const std::vector<initext::Edit>& edits) {
  fileupdate::Update update;
  if (const int error = fileupdate::Begin(path, update)) return error;
  // Read and edited inside the commit, so that every refusal takes the one
  // way out, which also takes back a file that Begin made through a link.
  return fileupdate::Commit(update, [&](const fileupdate::Sink& sink) {
    std::string bytes;
    if (const int error = fileupdate::ReadContent(update, bytes, kMaxFileSize)) return error;
    const std::optional<std::string> content = Edited(bytes, edits);
    if (!content) return EILSEQ;
    if (content->size() > static_cast<std::size_t>(kMaxFileSize)) return EFBIG;
    return sink(*content);
  });
}

}  // namespace profilefile
