// Windows only: the error a failed file call throws, shared by the file opener and the
// folders, so that what the system refused and what is the entry's own fault are told apart
// alike everywhere (see TFileRefusedError). The system gives the reason's words.
#pragma once

#include <string>

#include "platform/UReadOnlyFile.h"
#include "platform/USystemError.h"
#include "platform/UWin32Text.h"

namespace tarnwick {

// Throws for the system call `what` that failed with `error`: TFileError when the entry
// itself is at fault (gone, no folder on the way, a link that leads nowhere, a name the
// system cannot be given), else
// TFileRefusedError (a denied access, a sharing or lock violation, a device error, memory or
// handles running out).
[[noreturn]] inline void ThrowFileError(const std::string& what, DWORD error) {
  const std::string message = what + ": " + SystemErrorText(error);
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
      error == ERROR_CANT_RESOLVE_FILENAME || error == ERROR_DIRECTORY ||
      error == ERROR_INVALID_NAME) {
    throw TFileError(message);
  }
  throw TFileRefusedError(message, error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ||
                                       error == ERROR_TOO_MANY_OPEN_FILES ||
                                       error == ERROR_NO_SYSTEM_RESOURCES);
}

}  // namespace tarnwick
