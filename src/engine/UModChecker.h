// The check itself: learns the stock top-level names from the game's six stock archives,
// then judges every item directly inside a folder of the installation, raising one typed
// event per stock archive and per verdict and collecting the items that modify the game.
// It never raises for archive or folder problems, and never writes to the disk.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/UArchiveReadAhead.h"
#include "engine/UCheckReport.h"
#include "engine/UFileByFile.h"
#include "engine/UInstallationReadAhead.h"
#include "engine/UTypes.h"
#include "platform/UFileSystem.h"
#include "platform/UZipDirectory.h"

namespace tarnwick {

class TModChecker final : private TArchivesToOpen {
 public:
  // Everything is read through `fileSystem`, which must outlive the checker.
  explicit TModChecker(const TFileSystem& fileSystem = SystemFileSystem())
      : FFileSystem(fileSystem) {}
  TModChecker(const TModChecker&) = delete;
  TModChecker& operator=(const TModChecker&) = delete;

  // Where the checker's events go (null: nowhere); `events` must outlive the checking. With
  // `details`, each verdict carries what it rests on: an archive's directory is then read to
  // its end for every stock name it touches, and the reason it could not be read is kept.
  // With `fileByFile` as well, the modifying items are compared with the stock archives file
  // by file (see TFileByFile).
  void SetEvents(TCheckEvents* events, bool details, bool fileByFile = true) {
    FEvents = events;
    FDetails = details;
    FFileByFile = details && fileByFile;
  }

  // How much of an archive's directory is held at once (see TZipWindows), whoever reads it;
  // set before StartReadAhead. The report does not depend on it.
  void SetDirectoryWindow(std::size_t bytes) { FWindow = bytes; }

  // Full paths of the items found to modify the game, in the order found.
  const TStringList& FoundItems() const { return FFoundItems; }

  // With details: the files that several of the items found carry under the stock names,
  // grouped by the items carrying them (in the order of their first item, then the next).
  std::vector<TCollision> Collisions();

  // Learns the reference set from the stock archives in `dataDir`, raising the scanning and
  // the reading of each, then the end of the build. Missing or broken archives add nothing.
  // Starts the check's list of problems afresh.
  void BuildReferenceSet(std::string_view dataDir);

  // Opens and lists `dataDir` and each of `dirs` now, and starts reading ahead, from a small
  // pool of threads (in the windows set by then), the archives that BuildReferenceSet(dataDir) and
  // then ScanFolder(dir) for each of `dirs` in that order will open (see TInstallationReadAhead);
  // those calls then use these listings. Without it every folder is listed and every archive read
  // when the check reaches it. The events raised are the same either way.
  void StartReadAhead(std::string_view dataDir, std::span<const std::string> dirs,
                      const TReadAhead::TLimits& limits = TArchiveReadAhead::DefaultLimits,
                      TArchiveReadAhead::TStart start = TArchiveReadAhead::TStart::stWhenUncached);
  // The read-ahead StartReadAhead set going, or null.
  const TArchiveReadAhead* ReadAhead() const {
    return FReadAhead ? &FReadAhead->ReadAhead() : nullptr;
  }

  // What the check could not read since BuildReferenceSet, in the order met: the data folder
  // and the stock archives that are (or may be) there but cannot be looked at or read (or that
  // none is there at all, or that those read hold no names), then each scanned folder that is
  // there but cannot be opened, listed to its end or searched, and each archive in a scan that
  // the system would not let the check read (not repeated for a folder that cannot be
  // searched); with the details, each subfolder of a modifying folder that cannot be listed.
  // Missing folders and archives are no problem, nor are archives whose bytes make no
  // directory that can be listed: those are judged uncertain.
  const std::vector<TCheckProblem>& Problems() const { return FProblems; }

  // Judges every file, then every subfolder, directly inside `dir`. The folder is looked up
  // once and everything in it is opened through it, by the name its listing gives. A folder
  // that cannot be listed to its end yields the names gathered, and a problem.
  void ScanFolder(std::string_view dir);

  // True when `path` ends (ignoring case) with the path tail of one of the stock archives.
  // In a scan, only the file such a path leads to on disk counts as the stock archive (see
  // ScanFolder): other names differing from it in case alone are archives like any other.
  bool IsStockArchive(std::string_view path) const;
  // True when the top-level name of `entryPath` (cut at its first `\`) is in the reference set.
  bool IsReferenceName(std::string_view entryPath) const;
  // True when some entry of the archive has a top-level name in the reference set; false
  // for an archive that cannot be opened or read.
  bool ArchiveTouchesReference(std::string_view archivePath) const;

 private:
  // `name` in the open folder `folder`, shown as `path`.
  void CheckArchive(const TFolder& folder, const std::string& name, const std::string& path);
  void CheckOtherFile(const std::string& path);
  // `name` is the folder's name trimmed, `listedName` as listed.
  void CheckFolder(const std::string& path, std::string_view name, std::string_view listedName);
  // With details: the path on disk of the item `name` of the folder being scanned, in FDiskPath.
  void FormDiskPath(std::string_view name, bool folder);
  // A folder that could not be opened or listed, noted once whoever met it.
  void NoteFolderProblem(std::string_view dir, std::string reason);

  // What the reading of an archive showed.
  struct TArchiveFindings {
    bool FTouches = false;
    TReadFault FFault = TReadFault::rfNone;
    // When the system would not let it be read (see TFileRefusedError): its reason, and
    // whether memory or descriptors ran out.
    std::string FRefused;
    bool FOutOfResources = false;
  };
  struct TKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept {
      return std::hash<std::string_view>{}(key);
    }
  };
  using TReferenceSet = std::unordered_map<std::string, std::string, TKeyHash, std::equal_to<>>;
  // Whether `name`, listed in `folder` (shown as `dir`, with or without a separator at its
  // end), is the file a stock archive's path leads to.
  bool IsStockFile(const TFolder& folder, std::string_view dir, std::string_view name) const;
  // The archive `name` in `folder`: as read ahead when it was, else opened and read now.
  TZipDirectory OpenArchive(const TFolder& folder, const std::string& name) const;

  // What the reference build and the scans open, told to the read-ahead.
  std::vector<std::string> StockArchivesIn(const TFolder& data) const override;
  bool OpensInScan(const TFolder& folder, std::string_view dir,
                   const std::string& name) const override;
  // The folder StartReadAhead opened for `dir` (its listing to be moved out), or null.
  TListedFolder* TakeListed(std::string_view dir, bool forReference);

  // A top-level name, already in UTF-8, looked up without regard to case; `folded` is scratch.
  // The key found, or nullptr.
  const TReferenceSet::value_type* FindReferenceKey(std::string_view topName,
                                                    std::string& folded) const;
  // Reads the archive's directory: up to the first entry that touches the reference set, or,
  // with `touched`, to its end, gathering the stock spelling of every name touched.
  // With `files` too, every file under a stock name is noted there (see TFileByFile).
  TArchiveFindings InspectArchive(const TFolder& folder, const std::string& name,
                                  std::vector<std::string>* touched,
                                  TFileByFile* files = nullptr) const;
  TArchiveFindings InspectArchiveOnce(const TFolder& folder, const std::string& name,
                                      std::vector<std::string>* touched, TFileByFile* files) const;
  // Lets go of everything the read-ahead holds, for the check to read what is left itself;
  // false when it held nothing (or there is none), so that reading again would change nothing.
  bool GiveUpReadAhead() const;
  void Judge(std::string_view path, TVerdict verdict, TItemKind kind,
             std::span<const std::string> touched = {}, TReadFault fault = TReadFault::rfNone);

  // With details: notes every file inside the modifying folder `path`, the item `name` of
  // the folder being scanned (see the definitions for the bounds).
  void CarryItemFiles(const std::string& path, std::string_view name);
  // Opens, with `open`, a folder that an item's walk must list. What the system refused is a
  // folder problem (tried once more without the read-ahead where memory or descriptors ran
  // out); any fault is noted in the item's details. Empty when it could not be opened; null
  // for a link or a folder gone since it was listed.
  std::optional<std::unique_ptr<TFolder>> OpenWalkFolder(
      const std::string& path, const std::function<std::unique_ptr<TFolder>()>& open);
  // The files in `folder`, at `path`, under `inner`, its name as the game sees it.
  void CarryFolderFiles(const TFolder& folder, const std::string& path, std::string& inner,
                        int depth);

  // The reference set: each key in its case-folded form, with its spelling as first met in
  // the stock archives (shown when verdicts are explained). Its order is never seen.
  TReferenceSet FReferenceNames;
  TStringList FFoundItems;
  TCheckEvents* FEvents = nullptr;
  bool FDetails = false;
  bool FFileByFile = false;
  std::vector<std::string> FTouched;  // reused from archive to archive
  const TFileSystem& FFileSystem;
  std::vector<TCheckProblem> FProblems;
  std::size_t FWindow = TZipWindows::DefaultBytes;
  // With details: the folder being scanned as the disk spells it (with its separator), and
  // the path on disk of the item being judged.
  std::string FDiskFolder;
  std::string FDiskPath;
  std::string FScanFolder;         // the folder being scanned, as formed, with its separator
  bool FScanUnsearchable = false;  // and it cannot be searched: a problem of its own already
  // What StartReadAhead opened and reads, for the checker's life.
  std::unique_ptr<TInstallationReadAhead> FReadAhead;

  // File by file: made only with details.
  std::unique_ptr<TFileByFile> FFiles;
};

}  // namespace tarnwick
