/*
 * HoldBackProgramsAndFiles looks up each setup's decoder in the library and moves the values that
 * NamesProgramOrFile picks from options to heldBack, changing the request in place; TakeHeldBack
 * moves a single one back. A decoder or option the library does not know is passed over with its
 * values left in options, so the library must be loaded before the request is checked.
 */
#include "decode/HeldBackOptions.h"

#include <QString>
#include <algorithm>
#include <array>
#include <string_view>

#include "decode/DecoderLibrary.h"

namespace {

constexpr std::array<std::string_view, 2> StartsProcesses{"arm_etmv3", "arm_itm"};
constexpr std::array<const char*, 6> RiskyWords{"program", "command", "tool",
                                                "objdump", "file",    "path"};

// A plain substring match on lower case, so it also catches words that merely contain one of the
// list: "Profile" counts because of "file".
bool SpeaksOfProgramOrFile(const std::string& text) {
  const QString lower = QString::fromStdString(text).toLower();
  return std::any_of(RiskyWords.begin(), RiskyWords.end(),
                     [&lower](const char* word) { return lower.contains(QLatin1String(word)); });
}

}  // namespace

bool NamesProgramOrFile(const DecoderInfo& decoder, const DecoderOption& option) {
  return std::find(StartsProcesses.begin(), StartsProcesses.end(), decoder.id) !=
             StartsProcesses.end() ||
         SpeaksOfProgramOrFile(option.id) || SpeaksOfProgramOrFile(option.desc);
}

std::vector<std::string> HoldBackProgramsAndFiles(DecodeRequest& request,
                                                  const CDecoderLibrary& library) {
  std::vector<std::string> heldBack;
  for (DecoderStack& stack : request.stacks)
    for (DecoderSetup& setup : stack) {
      const DecoderInfo* decoder = library.Find(setup.id);
      if (!decoder) continue;  // nothing to run: the decode refuses it
      // The header has no increment: a kept option steps on with ++, a moved one continues from
      // what erase returns, as its own iterator is then invalid.
      for (auto option = setup.options.begin(); option != setup.options.end();) {
        const DecoderOption* known = decoder->Option(option->first);
        if (!known || !NamesProgramOrFile(*decoder, *known) ||
            option->second == known->defaultValue) {
          ++option;
          continue;
        }
        heldBack.push_back(setup.id + "'s " + known->desc + ": " + OptionText(option->second));
        setup.heldBack.insert(*option);
        option = setup.options.erase(option);
      }
    }
  return heldBack;
}

void TakeHeldBack(DecoderSetup& setup, const std::string& optionId) {
  const auto held = setup.heldBack.find(optionId);
  if (held == setup.heldBack.end()) return;
  // Replaces a value set meanwhile, and copies before erase invalidates held.
  setup.options[optionId] = held->second;
  setup.heldBack.erase(held);
}
