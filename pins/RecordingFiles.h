// A recording kept as a file: a value change dump (VCD, IEEE 1364) that
// waveform viewers and sigrok read and that Pinlatch opens again, or CSV for
// spreadsheets.
//
// The VCD holds pin levels, not register bits: one 1-bit wire per signal pin,
// named like "pin11_BUSY", in a scope named after the port, with times in
// nanoseconds. A VCD has no negative times, so the file's time 0 is the
// recording's first entry; where the trigger fell, the recording's end and its
// figures go into a comment at the top that also marks the file as Pinlatch's
// own, and a closing comment shows that nothing was cut off.
//
// The CSV has one row per change with the time in seconds from the trigger
// (negative before it), then every pin's level.
//
// Register bits that no pin carries are not kept, and an entry that changes no
// pin's level leaves no trace in either file. A file holds one entry per time
// (see Recording.h on time order): entries of a recording that share a time
// are written as one, with the later one's levels. The port's name is kept as a VCD
// name: anything but letters, digits and '_' becomes '_'.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <string_view>

#include "pins/Recording.h"
#include "pins/SignalsOnPins.h"

std::string VcdText(const Recording& recording);
std::string CsvText(const Recording& recording);

// Reads back the text of a VCD that Pinlatch wrote. Gives an empty text and
// replaces recording with the one read, or gives the reason the text is
// refused and leaves recording as it was.
QString ParseVcd(std::string_view text, Recording& recording);

// Told how much of a file is done, from 0 to 1, as it is read or written;
// false stops the work, which then fails with ECANCELED.
using FileProgress = std::function<bool(double fractionDone)>;

// Saving replaces the file whole or leaves it as it was, a megabyte at a time
// through a temporary file beside it: symbolic links are followed only as far
// as the kernel lets this process follow them, and an existing file keeps its
// owner (where the process may), permission bits, ACLs and other extended
// attributes (platform/posix/FileUpdate.h). Both give 0 or the errno value
// that stopped them, for the system's text; ECANCELED when progress stopped
// them.
int SaveVcd(const QString& path, const Recording& recording, const FileProgress& progress = {});
int SaveCsv(const QString& path, const Recording& recording, const FileProgress& progress = {});

// Where a file's text goes as it is made, with the fraction made so far: a
// save writes each chunk out and clears it, so no file stands in memory whole
// beside what it is made from. False stops the making.
using TextDrain = std::function<bool(std::string& text, double fractionDone)>;
// Replaces the file at path as SaveVcd does with the text that make hands to
// its drain a chunk at a time (false when the drain stopped it).
int SaveText(const QString& path, const std::function<bool(const TextDrain&)>& make,
             const FileProgress& progress);

// The whole text that make hands to its drain, for a file's text in memory.
std::string WholeText(const std::function<bool(const TextDrain&)>& make);

// A maker hands its text to the drain once it holds TextChunk bytes; it
// starts from ChunkText, whose room is taken once: grown by doubling, a chunk
// would take twice its size.
constexpr std::size_t TextChunk = 1 << 20;
std::string ChunkText();

// "-0.000005000": nanoseconds as seconds, exactly, appended to text.
void AppendSeconds(std::string& text, std::int64_t nanoseconds);

// How opening a recording went: systemError is 0 or the errno value that
// stopped the read; refusal says why a file that was read is not taken as a
// recording. Both empty: the recording was read.
struct OpenResult {
  int systemError = 0;
  QString refusal;
  // Another program's file whose signals' names leave one without a pin of
  // its own: its one-bit signals, with the pins their names give, for the
  // user to choose; the file is opened again with the choice.
  SignalsOnPins toChoose;
  // What another program's file holds that is not shown, in one line.
  QString notShown;

  bool Opened() const { return systemError == 0 && refusal.isEmpty() && toChoose.empty(); }
};

// Opens a VCD that Pinlatch wrote; recording changes only when it opened. The
// file is read a piece at a time; a file bigger than any recording of the
// recorder's bound, or one that says it holds more changes than the bound,
// is refused before it is read, and one whose opening comment passes a bound
// of vcdformat's is refused there, without reading on.
// Another program's VCD is read as pins/ForeignVcd.h says, with chosen's
// pins when they are for its signals.
OpenResult OpenVcd(const QString& path, Recording& recording, const FileProgress& progress = {},
                   const SignalsOnPins& chosen = {});

// "pin12_PAPER_OUT": the pin's number and name as a VCD or CSV column name,
// with anything but letters, digits and '_' turned into '_'.
std::string PinSignalName(const Pin& pin);
