// A settings file is data: one copied from a colleague, left in a shared
// folder beside the program or written by another program must never choose
// a program to run or a file to open. Decoder options that could do so are
// restored from it only as their decoder's default; the value the file gave
// is held back, shown, and used only once the user takes it.
//
// Which options those are:
//  - any option of a decoder known to start a process. Of Debian's
//    libsigrokdecode 0.5.3, arm_itm and arm_etmv3 start the program named by
//    their objdump option, with objdump_opts as its arguments, on the file
//    named by elffile, as soon as a decode starts; no other decoder starts a
//    process or opens a file that an option names (edid opens only its own
//    pnpids.txt);
//  - any option of any decoder whose id or description speaks of a program,
//    command, tool, objdump, file or path, so that a decoder added to the
//    library later is held back before it is looked at.
#pragma once

#include <string>
#include <vector>

#include "decode/DecodeRequest.h"

class CDecoderLibrary;

bool NamesProgramOrFile(const DecoderInfo& decoder, const DecoderOption& option);

// Moves the values of such options, where they differ from the default, out
// of each decoder's options into its heldBack. Gives one line for each value
// held back: "arm_itm's objdump path: touch".
std::vector<std::string> HoldBackProgramsAndFiles(DecodeRequest& request,
                                                  const CDecoderLibrary& library);

// Uses the value held back for the option from now on.
void TakeHeldBack(DecoderSetup& setup, const std::string& optionId);
