// The folders of one check listed, and the archives in them read ahead, before the check gets
// there: the data folder's stock archives first, then each folder's archives in the order the
// check will judge them (see TArchiveReadAhead). Which files the check opens is the checker's
// rule and is asked of it; this object only lists, queues and hands over what it read. The
// listing of a folder is handed over once, to the first scan of it.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/UArchiveReadAhead.h"
#include "engine/UTypes.h"
#include "platform/UFileSystem.h"
#include "platform/UZipDirectory.h"

namespace tarnwick {

// What the check will open in the folders it reads, by its own rules.
class TArchivesToOpen {
 public:
  // The names (as found in `data`) of the stock archives the reference build will open, in
  // the order it opens them.
  virtual std::vector<std::string> StockArchivesIn(const TFolder& data) const = 0;
  // Whether the scan of the folder `dir`, open as `folder`, opens its file `name`.
  virtual bool OpensInScan(const TFolder& folder, std::string_view dir,
                           const std::string& name) const = 0;

 protected:
  ~TArchivesToOpen() = default;
};

// A folder opened, and listed unless it is only the data folder of the reference build.
struct TListedFolder {
  std::string Dir;  // as the caller gave it; empty once its listing was handed over
  bool ForReference = false;
  std::unique_ptr<TFolder> Folder;  // null when it is not there or cannot be opened
  TStringList FolderNames;
  TStringList FileNames;
  // Why it could not be opened, or listed to its end (the names before the break stay); empty
  // when nothing went wrong.
  std::string Problem;
};

// The folder `dir` opened through `fileSystem`: null when it is not there, and also when it
// cannot be opened, with the reason in `problem`.
std::unique_ptr<TFolder> OpenOrTell(const TFileSystem& fileSystem, std::string_view dir,
                                    std::string& problem);

class TInstallationReadAhead {
 public:
  // Opens `dataDir` and each of `dirs` through `fileSystem` now, lists each of `dirs`, and
  // starts reading ahead the archives `toOpen` names in them, in that order, in windows of
  // `window` bytes beyond the first (see TArchiveReadAhead). `fileSystem` must outlive this
  // object; `toOpen` is asked only here.
  TInstallationReadAhead(const TFileSystem& fileSystem, std::string_view dataDir,
                         std::span<const std::string> dirs, const TArchivesToOpen& toOpen,
                         const TReadAhead::TLimits& limits, TArchiveReadAhead::TStart start,
                         std::size_t window = TZipWindows::DefaultBytes);
  TInstallationReadAhead(const TInstallationReadAhead&) = delete;
  TInstallationReadAhead& operator=(const TInstallationReadAhead&) = delete;

  // The folder opened for `dir` (for the reference build, or for a scan), whose listing has
  // not been handed over yet; null when there is none.
  TListedFolder* TakeListed(std::string_view dir, bool forReference);

  // The archive `name` in `folder` (a folder opened here): as read ahead, else read now.
  TZipDirectory Open(const TFolder& folder, const std::string& name) {
    return FReadAhead.Open(folder, name);
  }

  // Stops the read-ahead and lets go of all it holds (see TArchiveReadAhead::GiveUp).
  bool GiveUp() { return FReadAhead.GiveUp(); }

  const TArchiveReadAhead& ReadAhead() const { return FReadAhead; }

 private:
  // Kept for this object's life, as the read-ahead opens files in them; it comes after them,
  // so it is stopped before they close.
  std::vector<TListedFolder> FListed;
  TArchiveReadAhead FReadAhead;
};

}  // namespace tarnwick
