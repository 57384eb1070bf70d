#include "decode/AnnotationFiles.h"

namespace {

// A field as CSV wants it: in quotes, with its quotes doubled, when it holds
// a comma, a quote or a line break.
void AppendField(std::string& text, const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) {
    text += field;
    return;
  }
  text += '"';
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
