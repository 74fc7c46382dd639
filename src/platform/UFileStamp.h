// A file's stamp: what the file layer and the file system compare to tell whether a file is
// still the one read before.
#pragma once

#include <cstdint>

namespace tarnwick {

// What tells one version of a file from another: its identity (where the system gives one),
// its size and its times, in the system's own units. A file that is replaced, or written to,
// between two looks no longer has the stamp it had (as far as the file system's clock can
// tell two writes apart).
struct TFileStamp {
  std::uint64_t Volume = 0;
  std::uint64_t File = 0;
  std::uint64_t Size = 0;
  std::int64_t Modified = 0;
  std::int64_t Changed = 0;
  bool operator==(const TFileStamp&) const = default;
};

}  // namespace tarnwick
