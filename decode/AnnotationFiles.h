// A decode's annotations as CSV, for a spreadsheet: one row per annotation in
// the order of their starts, with its start and end in seconds from the
// trigger, its decoder and row, and its longest text. A text a spreadsheet
// would take for a formula (beginning with =, +, -, @, a tab or a carriage
// return) begins with a quote that keeps it text.
//   start_s,end_s,decoder,row,text
//   0.000012500,0.000020500,SPI,MOSI data,0x9F
//   0.000832001,0.007500001,UART,RX,'=1+1
#pragma once

#include <QString>
#include <string>

#include "decode/DecodedRecording.h"
#include "pins/RecordingFiles.h"

std::string AnnotationsCsvText(const DecodedRecording& decoded);

// Saved as recordings are (SaveVcd): whole or not at all; 0 or the errno
// value that stopped it.
int SaveAnnotationsCsv(const QString& path, const DecodedRecording& decoded,
                       const FileProgress& progress = {});
