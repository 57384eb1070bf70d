// What sigrok makes of a VCD that Pinlatch saved, next to what the recording
// holds: both as the pins' levels and changes, to compare edge by edge.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "pins/RecordingFiles.h"
#include "tests/support/ChildProcess.h"

struct Edge {
  std::int64_t time;
  std::string signal;
  char level;
  bool operator==(const Edge& other) const {
    return time == other.time && signal == other.signal && level == other.level;
  }
};

inline std::ostream& operator<<(std::ostream& out, const Edge& edge) {
  return out << "#" << edge.time << " " << edge.signal << "=" << edge.level;
}

// The levels and changes of a VCD as sigrok writes them: "#0 1! 0\" ...".
inline std::vector<Edge> EdgesInSigrokVcd(const std::string& text) {
  std::istringstream words(text);
  std::map<std::string, std::string> names;  // identifier code to signal name
  std::vector<Edge> edges;
  std::int64_t time = -1;
  for (std::string word; words >> word;) {
    if (word == "$var") {
      std::string type, width, id, name;
      words >> type >> width >> id >> name;
      names[id] = name;
    } else if (word[0] == '#') {
      time = std::stoll(word.substr(1));
    } else if (time >= 0 && (word[0] == '0' || word[0] == '1')) {
      edges.push_back({time, names.at(word.substr(1)), word[0]});
    }
  }
  return edges;
}

// The same from the recording: each pin's first level at 0, then its changes,
// at nanoseconds from the first entry.
inline std::vector<Edge> EdgesInRecording(const Recording& recording) {
  std::vector<Edge> edges;
  const std::int64_t start = recording.changes.front().time;
  const PortRegisters* before = nullptr;
  for (const RecordedChange& change : recording.changes) {
    for (const Pin& pin : SignalPins()) {
      const bool level = PinLevel(pin, change.registers);
      if (!before || PinLevel(pin, *before) != level)
        edges.push_back({change.time - start, PinSignalName(pin), level ? '1' : '0'});
    }
    before = &change.registers;
  }
  return edges;
}

// The standard output of a command, whatever its end; exitCode is its exit
// code, or -1 when it did not start or did not exit normally.
inline std::string StandardOutputOf(const std::vector<std::string>& command, int& exitCode) {
  int output = -1;
  exitCode = -1;
  const pid_t child = StartProcess(command, &output);
  if (child < 0) return "";
  std::string text;
  char buffer[4096];
  for (ssize_t count; (count = read(output, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(count));
  close(output);
  exitCode = WaitForExit(child);
  return text;
}

// Runs a shell command; its exit status, with what it printed on either
// stream in output.
inline int RunCommand(const std::string& command, std::string& output) {
  int status = -1;
  output = StandardOutputOf({"/bin/sh", "-c", command + " 2>&1"}, status);
  return status;
}

// The standard output of a command that succeeded, or "".
inline std::string OutputOf(const std::vector<std::string>& command) {
  int exitCode = -1;
  const std::string text = StandardOutputOf(command, exitCode);
  return exitCode == 0 ? text : "";
}
