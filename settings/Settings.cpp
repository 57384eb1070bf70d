#include "settings/Settings.h"

#include <cerrno>
#include <new>

#include "platform/posix/IniText.h"
#include "platform/vcl/IniFiles.h"
#include "platform/win32.h"

namespace {

const String kMainSection = "frmMain";
const String kLoggingSection = "Logging";
const String kPinsSection = "Pins";

constexpr int kDefaultWidth = 350;
constexpr int kDefaultHeight = 300;
constexpr int kDefaultPosition = 30;
constexpr int kDefaultMaxUiLogLines = 1000;
constexpr std::int64_t kMinWidth = 250;
constexpr std::int64_t kMinHeight = 200;
// A window may be this much larger than the screen, frame included.
constexpr std::int64_t kOversize = 20;

// A size outside [minimum, screen + kOversize] falls back to the minimum.
std::int32_t ClampedSize(std::int64_t size, std::int64_t minimum, std::int64_t screen) {
  return static_cast<std::int32_t>(size < minimum || size > screen + kOversize ? minimum : size);
}

// Keeps the window's far edge within the screen; computed in 64 bits so that
// no stored position wraps around.
std::int32_t ClampedPosition(std::int64_t position, std::int64_t size, std::int64_t screen) {
  if (position < 0) position = 0;
  return static_cast<std::int32_t>(position + size > screen ? screen - size : position);
}

// Reads or writes through the INI file at path, then puts what was written
// into the file in one replacement of it, so that a kill leaves all old or all
// new. 0, or the errno value that stopped it early; never throws.
template <class Use>
int UseIniFile(const String& path, Use use) {
  try {
    TIniFile ini(path);
    use(ini);
    ini.UpdateFile();
    return 0;
  } catch (const EIniFileException& e) {
    return e.ErrorCode;
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  } catch (...) {
    return EIO;
  }
}

// As UseIniFile; false when an error stopped it early, with its errno value
// in *error when one is given.
template <class Use>
bool WithIniFile(const String& path, int* error, Use use) {
  const int failure = UseIniFile(path, use);
  if (error) *error = failure;
  return failure == 0;
}

// A folder as a value that reads back whole: quoted when blanks around it or
// quotes at both ends would be lost; empty, so not kept, when a line break in
// it would end the line.
String FolderValue(const String& folder) {
  if (folder.find_first_of("\r\n") != String::npos) return String();
  return initext::ValueAsRead(folder) == folder ? folder : '"' + folder + '"';
}

}  // namespace

bool SettingsRecord::Read(const String& path) {
  return WithIniFile(path, nullptr, [this](const TIniFile& ini) {
    const std::int64_t screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const std::int64_t screenHeight = GetSystemMetrics(SM_CYSCREEN);
    AppWidth = ini.ReadInteger(kMainSection, "AppWidth", kDefaultWidth);
    AppHeight = ini.ReadInteger(kMainSection, "AppHeight", kDefaultHeight);
    AppWidth = ClampedSize(AppWidth, kMinWidth, screenWidth);
    AppHeight = ClampedSize(AppHeight, kMinHeight, screenHeight);
    AppPositionX = ini.ReadInteger(kMainSection, "AppPositionX", kDefaultPosition);
    AppPositionY = ini.ReadInteger(kMainSection, "AppPositionY", kDefaultPosition);
    AppPositionX = ClampedPosition(AppPositionX, AppWidth, screenWidth);
    AppPositionY = ClampedPosition(AppPositionY, AppHeight, screenHeight);
    Maximized = ini.ReadBool(kMainSection, "Maximized", false);
    AlwaysOnTop = ini.ReadBool(kMainSection, "AlwaysOnTop", false);
    LogToFile = ini.ReadBool(kLoggingSection, "LogToFile", false);
    // Kept as the 32 bits of the signed number in the file: -5 reads as 4294967291.
    MaxUiLogLines = static_cast<std::uint32_t>(
        ini.ReadInteger(kLoggingSection, "MaxUiLogLines", kDefaultMaxUiLogLines));
  });
}

bool SettingsRecord::Write(const String& path, int* error) const {
  return WithIniFile(path, error, [this](TIniFile& ini) {
    ini.WriteInteger(kMainSection, "AppWidth", AppWidth);
    ini.WriteInteger(kMainSection, "AppHeight", AppHeight);
    ini.WriteInteger(kMainSection, "AppPositionX", AppPositionX);
    ini.WriteInteger(kMainSection, "AppPositionY", AppPositionY);
    ini.WriteBool(kMainSection, "Maximized", Maximized);
    ini.WriteBool(kMainSection, "AlwaysOnTop", AlwaysOnTop);
    ini.WriteBool(kLoggingSection, "LogToFile", LogToFile);
    // Written back as the signed number whose 32 bits the field holds.
    ini.WriteInteger(kLoggingSection, "MaxUiLogLines", static_cast<std::int32_t>(MaxUiLogLines));
  });
}

bool PinsSettings::Read(const String& path) {
  const PinsSettings defaults;
  return WithIniFile(path, nullptr, [this, &defaults](const TIniFile& ini) {
    Port = ini.ReadString(kPinsSection, "Port", defaults.Port);
    RecordLengthMs = ini.ReadInteger(kPinsSection, "RecordLengthMs", defaults.RecordLengthMs);
    Trigger = ini.ReadString(kPinsSection, "Trigger", defaults.Trigger);
    TriggerPin = ini.ReadInteger(kPinsSection, "TriggerPin", defaults.TriggerPin);
    PreTriggerMs = ini.ReadInteger(kPinsSection, "PreTriggerMs", defaults.PreTriggerMs);
    PulseByte = ini.ReadString(kPinsSection, "PulseByte", defaults.PulseByte);
    PulseWidthUs = ini.ReadInteger(kPinsSection, "PulseWidthUs", defaults.PulseWidthUs);
    Sequence = ini.ReadString(kPinsSection, "Sequence", defaults.Sequence);
    StepUs = ini.ReadInteger(kPinsSection, "StepUs", defaults.StepUs);
    Repeats = ini.ReadInteger(kPinsSection, "Repeats", defaults.Repeats);
    Decoders = ini.ReadString(kPinsSection, "Decoders", defaults.Decoders);
    RecordingFolder = ini.ReadString(kPinsSection, "RecordingFolder", defaults.RecordingFolder);
    AnnotationFolder = ini.ReadString(kPinsSection, "AnnotationFolder", defaults.AnnotationFolder);
    TraceOrder = ini.ReadString(kPinsSection, "TraceOrder", defaults.TraceOrder);
    HiddenPins = ini.ReadString(kPinsSection, "HiddenPins", defaults.HiddenPins);
    TraceHeight = ini.ReadInteger(kPinsSection, "TraceHeight", defaults.TraceHeight);
    VcdSignalPins = ini.ReadString(kPinsSection, "VcdSignalPins", defaults.VcdSignalPins);
  });
}

bool PinsSettings::Write(const String& path, int* error) const {
  return WithIniFile(path, error, [this](TIniFile& ini) {
    ini.WriteString(kPinsSection, "Port", Port);
    ini.WriteInteger(kPinsSection, "RecordLengthMs", RecordLengthMs);
    ini.WriteString(kPinsSection, "Trigger", Trigger);
    ini.WriteInteger(kPinsSection, "TriggerPin", TriggerPin);
    ini.WriteInteger(kPinsSection, "PreTriggerMs", PreTriggerMs);
    ini.WriteString(kPinsSection, "PulseByte", PulseByte);
    ini.WriteInteger(kPinsSection, "PulseWidthUs", PulseWidthUs);
    ini.WriteString(kPinsSection, "Sequence", Sequence);
    ini.WriteInteger(kPinsSection, "StepUs", StepUs);
    ini.WriteInteger(kPinsSection, "Repeats", Repeats);
    ini.WriteString(kPinsSection, "Decoders", Decoders);
    ini.WriteString(kPinsSection, "RecordingFolder", FolderValue(RecordingFolder));
    ini.WriteString(kPinsSection, "AnnotationFolder", FolderValue(AnnotationFolder));
    ini.WriteString(kPinsSection, "TraceOrder", TraceOrder);
    ini.WriteString(kPinsSection, "HiddenPins", HiddenPins);
    ini.WriteInteger(kPinsSection, "TraceHeight", TraceHeight);
    ini.WriteString(kPinsSection, "VcdSignalPins", VcdSignalPins);
  });
}
