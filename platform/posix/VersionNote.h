// The ELF note in which the build stores an executable's file version: a note
// named "Pinlatch" whose descriptor is a VS_FIXEDFILEINFO in the file's byte
// order. GetFileVersionInfoA reads it back from any file of this machine's ELF
// class and byte order.
#pragma once

#include <cstdint>

#include "platform/win32.h"

constexpr char kVersionNoteName[] = "Pinlatch";
constexpr std::uint32_t kVersionNoteType = 1;

// The note as it lies in a file: header, name padded to four bytes, descriptor.
struct VersionNote {
  std::uint32_t namesz;
  std::uint32_t descsz;
  std::uint32_t type;
  char name[(sizeof(kVersionNoteName) + 3) / 4 * 4];
  VS_FIXEDFILEINFO desc;
};

// The note for major.minor.patch.tweak, as file version and product version.
constexpr VersionNote MakeVersionNote(WORD major, WORD minor, WORD patch, WORD tweak) {
  VersionNote note{};
  note.namesz = sizeof(kVersionNoteName);
  note.descsz = sizeof(VS_FIXEDFILEINFO);
  note.type = kVersionNoteType;
  for (std::size_t i = 0; i < sizeof(kVersionNoteName); ++i) note.name[i] = kVersionNoteName[i];
  note.desc.dwSignature = VS_FFI_SIGNATURE;
  note.desc.dwStrucVersion = VS_FFI_STRUCVERSION;
  note.desc.dwFileVersionMS = (DWORD{major} << 16) | minor;
  note.desc.dwFileVersionLS = (DWORD{patch} << 16) | tweak;
  note.desc.dwProductVersionMS = note.desc.dwFileVersionMS;
  note.desc.dwProductVersionLS = note.desc.dwFileVersionLS;
  return note;
}
