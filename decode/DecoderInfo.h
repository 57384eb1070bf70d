// What sigrok's decoder library says about one of its protocol decoders, in
// plain C++ types: the window lists these, builds a request from them, and
// finds an annotation's class and row here.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// An option's value as the library types it: text, a whole number or a real.
using OptionValue = std::variant<std::string, std::int64_t, double>;

struct DecoderChannel {
  std::string id;  // "clk": the key of a channel map
  std::string name;
  std::string desc;
};

struct DecoderOption {
  std::string id;
  std::string desc;
  OptionValue defaultValue;
  // The values allowed; empty when any value of the default's type is.
  std::vector<OptionValue> values;
};

struct AnnotationClass {
  std::string id;
  std::string desc;
};

struct AnnotationRow {
  std::string id;
  std::string desc;
  std::vector<int> classes;  // indexes into DecoderInfo::annotationClasses
};

struct DecoderInfo {
  std::string id;  // "spi"
  std::string name;
  std::string longname;
  std::string desc;
  std::vector<DecoderChannel> channels;  // required
  std::vector<DecoderChannel> optionalChannels;
  std::vector<DecoderOption> options;
  std::vector<AnnotationClass> annotationClasses;
  // The decoder's own rows, then one row for each class that none of them
  // holds (named after the class), so that every class has exactly one row.
  std::vector<AnnotationRow> annotationRows;
  // The row of each class, by class index.
  std::vector<int> rowOfClass;
  // What it takes and gives: "logic" input means samples; a decoder stacks on
  // another that gives one of its inputs.
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;

  // Adds the rows of the classes in no row and fills rowOfClass, once the
  // classes and the decoder's own rows are in.
  void CompleteRows();

  bool TakesSamples() const;
  bool StacksOn(const DecoderInfo& below) const;
  const DecoderChannel* Channel(const std::string& channelId) const;
  const DecoderOption* Option(const std::string& optionId) const;
};
