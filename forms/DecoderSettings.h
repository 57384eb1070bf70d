// One decoder's settings as the Decode tab edits them: for the lowest decoder
// of a stack, the pin each of its channels reads (its required channels
// first, any of the 17 pins); for every decoder, its options with the values
// the decoder allows, its defaults shown.
#pragma once

#include <QFormLayout>

#include "decode/DecodeRequest.h"
#include "decode/DecoderInfo.h"

// Fills layout with the controls for setup, a decoder of the given kind;
// each change goes into setup, then changed is called.
void ShowDecoderSettings(QFormLayout* layout, const DecoderInfo& decoder, DecoderSetup& setup,
                         bool lowest, const std::function<void()>& changed);

// Empties layout.
void ClearDecoderSettings(QFormLayout* layout);

// A new decoder's first channel map: its required channels on the data pins
// D0, D1... in their order.
std::map<std::string, int> FirstChannelMap(const DecoderInfo& decoder);
