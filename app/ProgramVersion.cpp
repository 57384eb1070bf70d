// The program's file version, stored in the executable as an ELF note so that
// GetFileVersionInfoA finds it. The four numbers come from the build.
#include "platform/posix/VersionNote.h"

namespace {

__attribute__((section(".note.pinlatch.version"), used, aligned(4)))
const VersionNote programVersion = MakeVersionNote(PINLATCH_VERSION_MAJOR, PINLATCH_VERSION_MINOR,
                                                   PINLATCH_VERSION_PATCH, PINLATCH_VERSION_TWEAK);

}  // namespace
