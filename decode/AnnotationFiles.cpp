#include "decode/AnnotationFiles.h"

#include <string_view>

namespace {

// A decoder's text is the recording's data (a UART line may carry
// "=HYPERLINK(...)"): a spreadsheet would take a cell beginning with one of
// these as a formula. A leading quote makes it text, as spreadsheets do.
bool ReadAsFormula(const std::string& field) {
  return !field.empty() && std::string_view("=+-@\t\r").find(field.front()) != std::string::npos;
}

// A text field as CSV wants it, safe for a spreadsheet: in quotes, with its
// quotes doubled, when it holds a comma, a quote or a line break.
void AppendField(std::string& text, const std::string& field) {
  const std::string_view quote = ReadAsFormula(field) ? "'" : "";
  if (field.find_first_of(",\"\r\n") == std::string::npos) {
    text.append(quote).append(field);
    return;
  }
  text.append("\"").append(quote);
  for (const char c : field) text += c == '"' ? std::string("\"\"") : std::string(1, c);
  text += '"';
}

bool MakeCsv(const DecodedRecording& decoded, const TextDrain& drain) {
  std::string text = ChunkText();
  text += "start_s,end_s,decoder,row,text\n";
  const std::size_t count = decoded.byStart.size();
  for (std::size_t i = 0; i < count; ++i) {
    const LanePlace& place = decoded.byStart[i];
    const AnnotationLane& lane = decoded.lanes[place.lane];
    AppendSeconds(text, lane.starts[place.index]);
    text += ',';
    AppendSeconds(text, lane.ends[place.index]);
    const std::vector<std::string>& texts = decoded.TextsOf(place);
    for (const std::string& field :
         {lane.decoder, lane.rowName, texts.empty() ? std::string() : texts.front()}) {
      text += ',';
      AppendField(text, field);
    }
    text += '\n';
    if (text.size() >= TextChunk &&
        !drain(text, static_cast<double>(i + 1) / static_cast<double>(count)))
      return false;
  }
  return drain(text, 1);
}

}  // namespace

std::string AnnotationsCsvText(const DecodedRecording& decoded) {
  return WholeText([&decoded](const TextDrain& drain) { return MakeCsv(decoded, drain); });
}

int SaveAnnotationsCsv(const QString& path, const DecodedRecording& decoded,
                       const FileProgress& progress) {
  return SaveText(
      path, [&decoded](const TextDrain& drain) { return MakeCsv(decoded, drain); }, progress);
}
