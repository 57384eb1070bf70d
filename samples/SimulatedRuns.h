// Recordings made by the program's own pulse and sequence runs and its
// recorder against a simulated port, at simulated times instead of the port
// worker's real clock: each write goes out at its run's deadline (or once the
// write before it has ended), takes SimulatedWriteTime, and enters the
// recording at its middle, as the worker stamps it. What a decoder reads then
// never depends on the machine's load, and the times are known to the
// nanosecond: the same runs give the same recording, byte for byte.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pins/Recorder.h"
#include "pins/SimulatedPort.h"
#include "pins/TimedOutputs.h"

// The monotonic time the simulation starts at, and what one write takes (an
// ISA-speed bus access and the ioctl around it).
constexpr std::int64_t SimulatedStart = 5'000'000'017;
constexpr std::int64_t SimulatedWriteTime = 1'300;

class CSimulatedRuns {
 public:
  // The port's registers are the levels before the first write; the
  // recording is named after its first port.
  explicit CSimulatedRuns(CSimulatedPort& port) : port(port) {}

  void Add(std::unique_ptr<CTimedRun> run) { runs.push_back(std::move(run)); }

  // Runs every run to its end, the due one with the earliest deadline first,
  // and gives the recording: triggered at SimulatedStart, ending tail after
  // the last write.
  Recording Record(std::int64_t tail) {
    RecordSettings settings;
    settings.length = MaxRecordingLength;
    CRecorder recorder(settings, port.PortNames().front());
    std::int64_t now = SimulatedStart;
    recorder.Read(now, port.Hardware());
    while (CTimedRun* run = Earliest()) {
      now = std::max(now, run->NextDeadline());
      const PortRegisters before = port.Hardware();
      Write(run->NextRegisters({before.data, before.control, 0}));
      run->Written(now, now + SimulatedWriteTime, 0);
      recorder.Output(now + SimulatedWriteTime / 2, port.Hardware());
      now += SimulatedWriteTime;
    }
    recorder.Read(now + tail, port.Hardware());
    return recorder.Finish();
  }

 private:
  CTimedRun* Earliest() const {
    CTimedRun* earliest = nullptr;
    for (const auto& run : runs)
      if (!run->Done() && (!earliest || run->NextDeadline() < earliest->NextDeadline()))
        earliest = run.get();
    return earliest;
  }

  // As the worker writes: the data byte unless only the control register
  // changes, then the control register if it changes.
  void Write(const PortRegisters& wanted) {
    const PortRegisters now = port.Hardware();
    const bool controlChanges = wanted.control != now.control;
    if (wanted.data != now.data || !controlChanges) port.WriteData(wanted.data);
    if (controlChanges) port.WriteControl(wanted.control);
  }

  CSimulatedPort& port;
  std::vector<std::unique_ptr<CTimedRun>> runs;
};
