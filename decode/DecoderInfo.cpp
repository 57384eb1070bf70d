/*
 * Completes a decoder's description and answers lookups in it. CompleteRows must run once the
 * classes and rows are filled in, since annotations are placed by rowOfClass. The lookups scan by
 * id and return pointers into the object's own vectors, or null, so a pointer holds only while its
 * vector is unchanged.
 */
#include "decode/DecoderInfo.h"

#include <algorithm>

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

template <typename Item>
const Item* FindById(const std::vector<Item>& items, const std::string& id) {
  const auto found =
      std::find_if(items.begin(), items.end(), [&](const Item& item) { return item.id == id; });
  return found == items.end() ? nullptr : &*found;
}

}  // namespace

// The first row that lists a class wins, and indexes outside the classes are skipped. With four
// classes and rows {0, 2} and {2}, the first pass gives 0, -1, 0, -1; classes 1 and 3 then get new
// rows 2 and 3.
void DecoderInfo::CompleteRows() {
  rowOfClass.assign(annotationClasses.size(), -1);
  for (std::size_t row = 0; row < annotationRows.size(); ++row)
    for (int annotationClass : annotationRows[row].classes)
      if (annotationClass >= 0 && static_cast<std::size_t>(annotationClass) < rowOfClass.size() &&
          rowOfClass[annotationClass] < 0)
        rowOfClass[annotationClass] = static_cast<int>(row);
  for (std::size_t annotationClass = 0; annotationClass < rowOfClass.size(); ++annotationClass) {
    if (rowOfClass[annotationClass] >= 0) continue;
    const AnnotationClass& lone = annotationClasses[annotationClass];
    // Taken before the push_back, the size is the index the new row will have.
    rowOfClass[annotationClass] = static_cast<int>(annotationRows.size());
    annotationRows.push_back({lone.id, lone.desc, {static_cast<int>(annotationClass)}});
  }
}

bool DecoderInfo::TakesSamples() const { return Contains(inputs, "logic"); }

// One shared name is enough.
bool DecoderInfo::StacksOn(const DecoderInfo& below) const {
  return std::any_of(below.outputs.begin(), below.outputs.end(),
                     [this](const std::string& output) { return Contains(inputs, output); });
}

// Required channels come first, so they win over an optional one with the same id.
const DecoderChannel* DecoderInfo::Channel(const std::string& channelId) const {
  const DecoderChannel* channel = FindById(channels, channelId);
  return channel ? channel : FindById(optionalChannels, channelId);
}

const DecoderOption* DecoderInfo::Option(const std::string& optionId) const {
  return FindById(options, optionId);
}
