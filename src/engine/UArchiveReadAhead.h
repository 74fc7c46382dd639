// The archives a check will judge, read ahead of it: a small pool of threads opens each
// archive and reads its central directory in the order the check will ask for them, and
// hands the directory over when the check gets there. The pool starts with the first archive
// whose bytes are not in the system's cache: while everything is, the check reads each
// archive itself, as handing it over would only cost time. For the same reason it stops again
// once the check takes an archive the pool found cached (as after another program read them
// all), and starts anew at the next archive that is not. Before the check uses what was read,
// the file is checked to still be the one read (its stamp): an archive changed, replaced or
// removed since is opened and read again on the spot, so a verdict always rests on what the
// file held when the check reached it. The helpers only open and read; all judging and
// every report line stay on the check's thread. Where no helper thread can be had, the check
// reads every archive itself, as it does while they are cached; and so it does each archive a
// helper could not read for want of memory, a descriptor or anything else not in the archive's
// own bytes. The helpers hold at most a quarter of the files the process may have open and,
// under a limit on its address space, a quarter of that for their stacks and bytes ahead, so
// that the check's own folders, files and windows do not go short for them; where the check
// does all the same, everything read ahead is let go (GiveUp) and the check reads on alone.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "engine/UReadAhead.h"
#include "platform/UFileSystem.h"
#include "platform/UReadOnlyFile.h"
#include "platform/UZipDirectory.h"

namespace tarnwick {

class TArchiveReadAhead {
 public:
  // Measured with scripts/bench --cold: 16 threads keep enough reads waiting at once for a
  // disk that answers each after milliseconds (4 take three times as long, 8 half as long
  // again, 32 no less). 24 MiB ahead lets the largest stock directory (21 MB) and the many
  // small add-ons be read side by side, where 16 MiB held the add-ons back; the check's peak
  // memory stays near 50 MiB. The reads ahead are bounded by their bytes alone in practice.
  static constexpr TReadAhead::TLimits DefaultLimits = {16, std::size_t{24} << 20, 4096};

  enum class TStart {
    stWhenUncached,  // at the first archive that is not in the system's cache
    stAtOnce,
  };

  // Directories are read in windows of `window` bytes (see TZipWindows), except that a
  // helper reads as much of a directory as may be held ahead of the check at once as its
  // first window: on an empty cache a large stock directory is then read while the check
  // does other work, as far as the bound allows, and the check reads the rest itself.
  explicit TArchiveReadAhead(const TReadAhead::TLimits& limits = DefaultLimits,
                             TStart start = TStart::stWhenUncached,
                             std::size_t window = TZipWindows::DefaultBytes);
  TArchiveReadAhead(const TArchiveReadAhead&) = delete;
  TArchiveReadAhead& operator=(const TArchiveReadAhead&) = delete;
  // Stops the helpers (reads not started never start) and frees everything read.
  ~TArchiveReadAhead() = default;

  // Queues the archive `name` (as listed) in `folder`, to be read after everything queued
  // before it. The folder must outlive this object and be safe to open files in from several
  // threads at once.
  void Expect(const TFolder& folder, std::string name);

  // Starts the pool now, unless the first archive queued is in the system's cache (or cannot
  // be opened: that is found out when the check gets there). Its reads then go on while the
  // caller does other work, such as listing the folders whose archives come next. A cached
  // first archive is read at once from the tail tried, and handed over by Open.
  void StartUnlessCached();

  // The central directory of `name` in `folder`: what was read ahead when it is queued (the
  // archives queued before it are given up) and the file is still the one read; otherwise
  // opened and read now. Throws as opening and reading the archive now would. The directory
  // keeps its file open until it has been read to its end.
  TZipDirectory Open(const TFolder& folder, const std::string& name);

  // Stops the helpers and lets go of everything read ahead, with the memory and files it
  // holds: from now on the check reads every archive itself. For when the system has none to
  // spare for the check's own reading. False when nothing was held (no pool runs, and none
  // left anything read).
  bool GiveUp();

  class TFileToken;

  // Whether the pool has started (it may have stopped again since).
  bool Started() const { return FEverStarted; }
  // Whether the pool runs now.
  bool Running() const { return FPool != nullptr; }
  // The most bytes held ahead of the check at once (see TReadAhead::PeakBytesAhead).
  std::size_t PeakBytesAhead() const { return FPool ? FPool->PeakBytesAhead() : 0; }

 private:
  struct TSlot {
    const TFolder* FFolder = nullptr;
    std::string FName;
    // Written by a helper, read by the check only once the pool has handed the slot over; or,
    // for the first slot, by StartUnlessCached when the archive was cached.
    std::optional<TFileStamp> FStamp;  // of the file as opened; none when it did not open
    std::optional<TZipDirectory> FArchive;
    std::exception_ptr FError;  // what opening or reading it threw instead
    bool FFoundCached = false;  // its end was in the system's cache when a helper read it
    // The check found it not cached, and started the pool for it: the system may have begun
    // reading it then, so that it seems cached to the helper, which says nothing of the rest.
    bool FProbed = false;
  };

  void Start();
  void Push(TSlot& slot);
  // Takes the front slot, `name` in `folder`: its archive when the file is still the one read,
  // else the archive opened and read now. Rethrows what reading it threw.
  TZipDirectory HandOverFront(const TFolder& folder, const std::string& name);

  // The slots queued and not yet handed over, oldest first (a deque keeps them in place).
  std::deque<TSlot> FSlots;
  const TReadAhead::TLimits FLimits;
  // The files the helpers hold open (reading, or kept by a directory read ahead) and the most
  // they may; shared with the directories, which may keep a file past this object.
  const std::shared_ptr<std::atomic<std::size_t>> FFilesOpen =
      std::make_shared<std::atomic<std::size_t>>(0);
  const std::size_t FFilesAtMost;
  // Large ranges read in parts on threads of their own: not under a limit on the address space,
  // where each thread's stack would take its share.
  const bool FSideBySide;
  const TZipWindows FOwnWindows;     // for the archives the check reads itself
  const TZipWindows FHelperWindows;  // for those the helpers read
  bool FPoolUnavailable = false;     // it could not start: the check reads everything itself
  bool FEverStarted = false;
  std::unique_ptr<TReadAhead> FPool;  // last: stopped and joined before the slots go
};

}  // namespace tarnwick
