// Windows only: a file's stamp from what the system tells of it, shared by the file opener
// (from the open handle) and the folder (by name), so the two always compare alike. Windows
// gives no file identity by name, so the stamp is the size and the creation and write times.
#pragma once

#include "platform/UFileStamp.h"
#include "platform/UWin32Text.h"

namespace tarnwick {

inline TFileStamp StampFromAttributes(DWORD sizeHigh, DWORD sizeLow, const FILETIME& created,
                                      const FILETIME& written) {
  const auto ticks = [](const FILETIME& time) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(time.dwHighDateTime) << 32 |
                                     time.dwLowDateTime);
  };
  TFileStamp stamp;
  stamp.Size = static_cast<std::uint64_t>(sizeHigh) << 32 | sizeLow;
  stamp.Modified = ticks(written);
  stamp.Changed = ticks(created);
  return stamp;
}

}  // namespace tarnwick
