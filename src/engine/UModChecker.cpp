#include "engine/UModChecker.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <optional>
#include <unordered_set>

#include "engine/UDirFileListBuilder.h"
#include "platform/UCaseFold.h"
#include "platform/UFileSystem.h"
#include "platform/UUtf8.h"
#include "platform/UZipDirectory.h"

namespace tarnwick {

namespace {

// The game's six stock data archives, as named in its data folder.
constexpr std::array<std::string_view, 6> StockArchiveNames = {
    "a2p1-data.pak", "a2p1-texts.pak", "data.pak", "sound.pak", "soundsfx.pak", "texts.pak"};

// Top-level names taken out of the reference set: add-ons holding only maps, campaigns or
// test content never count as changing the game.
constexpr std::array<std::string_view, 3> ExcludedTopNames = {"maps", "test", "campaigns"};

// Files with these endings are archives (ZIP archives under the game's own extensions).
constexpr std::array<std::string_view, 4> ArchiveExtensions = {".pak", ".vxm", ".vxc", ".vxu"};

// The path tails that mark a stock archive: "<sep>data<sep><name>" for each stock name.
const std::array<std::string, 6>& StockArchivePaths() {
  static const std::array<std::string, 6> paths = [] {
    std::array<std::string, 6> tails;
    for (std::size_t i = 0; i < tails.size(); ++i) {
      tails[i] =
          PathDelimiter + std::string("data") + PathDelimiter + std::string(StockArchiveNames[i]);
    }
    return tails;
  }();
  return paths;
}

bool IsArchiveName(std::string_view fileName) {
  for (const std::string_view extension : ArchiveExtensions) {
    if (EndsWithNoCase(fileName, extension)) {
      return true;
    }
  }
  return false;
}

// Space and control characters (codes up to 32) at either end; a no-break space stays.
std::string_view TrimControlAndSpace(std::string_view name) {
  const auto isTrimmed = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!name.empty() && isTrimmed(name.front())) {
    name.remove_prefix(1);
  }
  while (!name.empty() && isTrimmed(name.back())) {
    name.remove_suffix(1);
  }
  return name;
}

// The part of an entry's name before its first separator: its stored bytes, and in UTF-8.
struct TTopCut {
  std::string_view Stored;
  TZipNameCodec Codec = TZipNameCodec::zcAsStored;
  std::string_view Name;
};

// Cuts an entry's name at its first separator. Every way a name is stored keeps ASCII as it is
// and never turns other bytes into ASCII (see TZipNameCodec), so the name is cut on its stored
// bytes and only the part before the separator is decoded, the way judged on the whole name;
// `scratch` holds it when decoded.
TTopCut TopLevelName(const TZipEntry& entry, bool cutAtBackslash, std::string& scratch) {
  const auto isSeparator = [cutAtBackslash](char c) {
    return c == '/' || (cutAtBackslash && c == '\\');
  };
  const std::string_view stored = entry.StoredName;
  // One pass over the stored bytes: up to the first separator, noting anything beyond ASCII.
  unsigned char seen = 0;
  std::size_t end = 0;
  while (end < stored.size() && !isSeparator(stored[end])) {
    seen |= static_cast<unsigned char>(stored[end]);
    ++end;
  }
  const std::string_view part = stored.substr(0, end);
  if (seen < 0x80) {
    return {part, TZipNameCodec::zcAsStored, part};
  }
  const TZipNameCodec codec = ZipEntryNameCodec(stored, entry.Flags, entry.VersionMadeBy);
  return {part, codec, DecodeZipNamePart(part, codec, scratch)};
}

// How the reference build and the judging of an add-on read an entry's top-level name.
struct TTopNameRule {
  bool FCutAtBackslash;  // add-ons stored with `\` separators are cut there too
  bool FSkipEmptyNames;  // an empty name has no top-level name to learn
};
constexpr TTopNameRule ReferenceRule{/*FCutAtBackslash=*/false, /*FSkipEmptyNames=*/true};
constexpr TTopNameRule AddOnRule{/*FCutAtBackslash=*/true, /*FSkipEmptyNames=*/false};

// The top-level name of the entry walked last. Entries come grouped by top-level name, so
// most entries lie under the name noted last; while it is ASCII, that shows in the entry's
// first stored bytes, and its name need not be cut or decoded again.
class TPreviousTopName {
 public:
  explicit TPreviousTopName(const TTopNameRule& rule) : FRule(rule) {}

  const TTopNameRule& Rule() const { return FRule; }

  // Whether the stored name lies under the ASCII name noted last, or is that name itself.
  bool HoldsStored(std::string_view stored) const {
    if (!FAscii || !stored.starts_with(FName)) {
      return false;
    }
    if (stored.size() == FName.size()) {
      return true;
    }
    const char next = stored[FName.size()];
    return next == '/' || (FRule.FCutAtBackslash && next == '\\');
  }
  // Whether the entry lies under the name noted last with its stored bytes (NoteCut), or is
  // that name itself: its stored name begins with the same bytes, to be decoded the same way.
  bool HoldsEntry(const TZipEntry& entry) const {
    if (FAscii) {
      return HoldsStored(entry.StoredName);
    }
    const std::string_view stored = entry.StoredName;
    if (!FStoredNoted || !stored.starts_with(FStored)) {
      return false;
    }
    if (stored.size() != FStored.size()) {
      const char next = stored[FStored.size()];
      if (next != '/' && (!FRule.FCutAtBackslash || next != '\\')) {
        return false;
      }
    }
    return ZipEntryNameCodec(stored, entry.Flags, entry.VersionMadeBy) == FCodec;
  }
  // Whether `topName` is the name noted last.
  bool Is(std::string_view topName) const { return FNoted && topName == FName; }
  void Note(std::string_view topName) {
    FName.assign(topName);
    FNoted = true;
    FAscii = IsAscii(topName);
    FStoredNoted = false;
  }
  // Notes the name of `cut`, with the stored bytes it was decoded from.
  void NoteCut(const TTopCut& cut) {
    Note(cut.Name);
    FStored.assign(cut.Stored);
    FCodec = cut.Codec;
    FStoredNoted = true;
  }

 private:
  TTopNameRule FRule;
  std::string FName;
  bool FNoted = false;
  bool FAscii = false;
  std::string FStored;
  TZipNameCodec FCodec = TZipNameCodec::zcAsStored;
  bool FStoredNoted = false;
};

// Whether the walks pass an entry over: a folder entry (by its `/`), or under the rule an empty
// name.
bool PassedOver(std::string_view stored, const TTopNameRule& rule) {
  return stored.empty() ? rule.FSkipEmptyNames : stored.back() == '/';
}

// The one walk over an archive's entries, for the reference build and for an add-on alike:
// calls `onTopName` with the top-level name (by the rule of `previous`) of each entry that is no
// folder entry and whose top-level name is not the previous entry's (entries come grouped by it, so
// most are passed over by their first stored bytes). When `onTopName` returns false, no more names
// are read, but the rest of the directory is still read and checked: what the walk found stands
// only once the whole directory proved sound. Throws as the walk over the directory does.
template <typename TOnTopName>
void WalkTopNames(TZipDirectory& archive, TPreviousTopName& previous, std::string& scratch,
                  TOnTopName&& onTopName) {
  const TTopNameRule& rule = previous.Rule();
  for (const TZipEntry& entry : archive) {
    const std::string_view stored = entry.StoredName;
    if (PassedOver(stored, rule) || previous.HoldsEntry(entry)) {
      continue;
    }
    const TTopCut cut = TopLevelName(entry, rule.FCutAtBackslash, scratch);
    if (previous.Is(cut.Name)) {
      continue;
    }
    if (!onTopName(cut.Name)) {
      archive.CheckRest();
      return;
    }
    previous.NoteCut(cut);
  }
}

// The walk for the details, file by file: calls `onTopName` with the top-level name (by the
// rule of `previous`) of the archive's first entry and of each entry whose top-level name is
// not the previous entry's, as WalkTopNames does, and `onEntry` with the whole name, in UTF-8,
// of every entry under a top-level name for which `onTopName` returned true. Only those names
// are decoded whole; the others are passed over by their first stored bytes. Throws as the
// walk over the directory does.
template <typename TOnTopName, typename TOnEntry>
void WalkNames(TZipDirectory& archive, TPreviousTopName& previous, std::string& scratch,
               TOnTopName&& onTopName, TOnEntry&& onEntry) {
  const TTopNameRule& rule = previous.Rule();
  bool started = false;  // the name noted may be the previous archive's
  bool wanted = false;
  for (const TZipEntry& entry : archive) {
    const std::string_view stored = entry.StoredName;
    if (PassedOver(stored, rule)) {
      continue;
    }
    if (started && previous.HoldsStored(stored)) {
      if (wanted) {
        // ASCII is the same in every encoding a name may be stored in.
        onEntry(IsAscii(stored)
                    ? stored
                    : DecodeZipEntryName(stored, entry.Flags, entry.VersionMadeBy, scratch));
      }
      continue;
    }
    const std::string_view name =
        IsAscii(stored) ? stored
                        : DecodeZipEntryName(stored, entry.Flags, entry.VersionMadeBy, scratch);
    std::size_t cut = 0;
    while (cut < name.size() && name[cut] != '/' && (!rule.FCutAtBackslash || name[cut] != '\\')) {
      ++cut;
    }
    const std::string_view topName = name.substr(0, cut);
    if (!started || !previous.Is(topName)) {
      wanted = onTopName(topName);
      previous.Note(topName);
      started = true;
    }
    if (wanted) {
      onEntry(name);
    }
  }
}

// How deep, and how many files, a modifying loose folder is listed for its details: far beyond
// any add-on's own, and bounded whatever the disk holds.
constexpr int FolderDepthLimit = 32;
constexpr std::size_t FolderFilesLimit = 200000;

TReadFault FaultOf(const TZipError& error) {
  switch (error.Fault()) {
    case TZipFault::NoEndRecord:
      return TReadFault::rfNoEndRecord;
    case TZipFault::Spanned:
      return TReadFault::rfSpanned;
    case TZipFault::EntryCount:
      return TReadFault::rfEntryCount;
    case TZipFault::Corrupt:
      break;
  }
  return TReadFault::rfCorrupt;
}

constexpr std::string_view NoMemoryReason = "not enough memory to read the file";

bool OutOfResources(const TFileError& error) {
  const auto* refused = dynamic_cast<const TFileRefusedError*>(&error);
  return refused != nullptr && refused->OutOfResources();
}

TReadFault FaultOf(const TFileError& error) {
  return dynamic_cast<const TNotRegularFileError*>(&error) != nullptr ? TReadFault::rfNotRegularFile
                                                                      : TReadFault::rfUnreadable;
}

}  // namespace

void TModChecker::Judge(std::string_view path, TVerdict verdict, TItemKind kind,
                        std::span<const std::string> touched, TReadFault fault) {
  if (verdict == TVerdict::vdModifies) {
    FFoundItems.emplace_back(path);
  }
  TItemVerdict item{path, FDiskPath, verdict, kind, touched, fault, {}, {}, {}};
  if (FFiles && verdict == TVerdict::vdModifies) {
    item.Replaces = FFiles->Replaces();
    item.Adds = FFiles->Adds();
    item.FilesUnread = FFiles->Unread();
  }
  if (FEvents != nullptr) {
    FEvents->ItemJudged(item);
  }
}

std::vector<TCollision> TModChecker::Collisions() {
  return FFiles ? FFiles->Collisions() : std::vector<TCollision>();
}

void TModChecker::FormDiskPath(std::string_view name, bool folder) {
  if (!FDetails) {
    return;
  }
  FDiskPath.assign(FDiskFolder);
  FDiskPath += name;
  if (folder) {
    FDiskPath += PathDelimiter;
  }
}

void TModChecker::NoteFolderProblem(std::string_view dir, std::string reason) {
  TCheckProblem problem{TProblemKind::pkFolder, IncludeTrailingPathDelimiter(dir),
                        std::move(reason)};
  if (std::find(FProblems.begin(), FProblems.end(), problem) == FProblems.end()) {
    FProblems.push_back(std::move(problem));
  }
}

void TModChecker::StartReadAhead(std::string_view dataDir, std::span<const std::string> dirs,
                                 const TReadAhead::TLimits& limits,
                                 TArchiveReadAhead::TStart start) {
  FReadAhead.reset();
  const TArchivesToOpen& toOpen = *this;
  FReadAhead = std::make_unique<TInstallationReadAhead>(FFileSystem, dataDir, dirs, toOpen, limits,
                                                        start, FWindow);
}

std::vector<std::string> TModChecker::StockArchivesIn(const TFolder& data) const {
  // As BuildReferenceSet finds them: by name, then by their attributes.
  std::vector<std::string> names;
  for (const std::string_view archiveName : StockArchiveNames) {
    std::optional<std::string> name = data.Find(archiveName);
    if (name && data.KindOf(*name) == TEntryKind::ekFile) {
      names.push_back(std::move(*name));
    }
  }
  return names;
}

bool TModChecker::OpensInScan(const TFolder& folder, std::string_view dir,
                              const std::string& name) const {
  return IsArchiveName(name) && !IsStockFile(folder, dir, name);
}

bool TModChecker::GiveUpReadAhead() const {
  return FReadAhead && FReadAhead->GiveUp();
}

TListedFolder* TModChecker::TakeListed(std::string_view dir, bool forReference) {
  return FReadAhead ? FReadAhead->TakeListed(dir, forReference) : nullptr;
}

TZipDirectory TModChecker::OpenArchive(const TFolder& folder, const std::string& name) const {
  if (FReadAhead) {
    return FReadAhead->Open(folder, name);
  }
  return TZipDirectory(folder.OpenFile(name), TZipWindows{FWindow, FWindow});
}

void TModChecker::BuildReferenceSet(std::string_view dataDir) {
  const std::string folder = IncludeTrailingPathDelimiter(dataDir);
  FReferenceNames.clear();
  FProblems.clear();
  FFiles.reset();
  if (FFileByFile) {
    FFiles = std::make_unique<TFileByFile>();
  }
  // The data folder is looked up once; each archive is found in it as a stock archive's
  // path is found on disk.
  TListedFolder* const listed = TakeListed(dataDir, /*forReference=*/true);
  std::string folderProblem;
  std::unique_ptr<TFolder> ownOpened;
  if (listed) {
    folderProblem = listed->Problem;
  } else {
    ownOpened = OpenOrTell(FFileSystem, dataDir, folderProblem);
  }
  const TFolder* const opened = listed ? listed->Folder.get() : ownOpened.get();
  if (!folderProblem.empty()) {
    NoteFolderProblem(dataDir, folderProblem);
  }
  bool anyThere = false;
  bool anyRead = false;
  // The previous name and key, kept across all six archives: runs of entries under one
  // top-level name are offered to the set once.
  TPreviousTopName previous(ReferenceRule);
  std::string previousKey;
  std::string key;
  std::string scratch;
  std::vector<std::string> added;  // by the archive being read: gone again if it fails
  for (const std::string_view archiveName : StockArchiveNames) {
    const std::string path = folder + std::string(archiveName);
    if (FEvents != nullptr) {
      FEvents->StockArchiveScanning(path);
    }
    // A data folder that cannot be opened may hold it: it is unread, not missing.
    TStockArchive read{path, 0,
                       folderProblem.empty() ? TReadFault::rfMissing : TReadFault::rfUnreadable};
    const std::optional<std::string> found =
        opened ? opened->Find(archiveName) : std::optional<std::string>();
    const std::string name = found ? *found : std::string(archiveName);
    // Judged by its attributes: a folder is a missing archive. One whose attributes cannot be
    // read may be there; opening it tells why it cannot be read.
    const TEntryKind kind = opened ? opened->KindOf(name) : TEntryKind::ekMissing;
    if (kind == TEntryKind::ekFile || kind == TEntryKind::ekUnreadable) {
      // An archive is learnt from all or not at all: what a broken one added before its
      // fault was found goes again, and the previous name is as it was before it.
      const TPreviousTopName previousBefore = previous;
      const std::string previousKeyBefore = previousKey;
      added.clear();
      const auto forget = [&] {
        for (const std::string& folded : added) {
          FReferenceNames.erase(folded);
        }
        previous = previousBefore;
        previousKey = previousKeyBefore;
        if (FFiles) {
          FFiles->DropStock();
        }
      };
      const auto learn = [&](std::string_view topName) {
        key.clear();
        AppendLowerAscii(key, topName);
        if (key != previousKey) {
          std::string folded = FoldCase(key);
          if (FReferenceNames.try_emplace(folded, topName).second) {
            added.push_back(std::move(folded));
          }
          previousKey = key;
        }
      };
      // Read once more, when the system had no memory or descriptors to spare while the
      // read-ahead held some: the check's own reading is what judges.
      for (bool again = true;; again = false) {
        try {
          TZipDirectory archive = OpenArchive(*opened, name);
          if (FFiles) {
            // Every file's path too; those under the names taken out of the set are never
            // asked.
            WalkNames(
                archive, previous, scratch,
                [&](std::string_view topName) {
                  learn(topName);
                  return std::none_of(
                      ExcludedTopNames.begin(), ExcludedTopNames.end(),
                      [&](std::string_view excluded) { return EqualsNoCase(topName, excluded); });
                },
                [&](std::string_view entryName) { FFiles->HoldBackStock(entryName); });
            FFiles->CommitStock();
          } else {
            WalkTopNames(archive, previous, scratch, [&](std::string_view topName) {
              learn(topName);
              return true;
            });
          }
          read.Fault = TReadFault::rfNone;
          read.Entries = archive.Count();
        } catch (const TZipError& error) {
          // A broken stock archive contributes nothing.
          forget();
          FProblems.push_back({TProblemKind::pkStockArchive, path, error.what()});
          read.Fault = FaultOf(error);
        } catch (const TFileError& error) {
          forget();
          if (again && OutOfResources(error) && GiveUpReadAhead()) {
            continue;
          }
          FProblems.push_back({TProblemKind::pkStockArchive, path, error.what()});
          read.Fault = FaultOf(error);
        } catch (const std::bad_alloc&) {
          forget();
          if (again && GiveUpReadAhead()) {
            continue;
          }
          FProblems.push_back({TProblemKind::pkStockArchive, path, std::string(NoMemoryReason)});
          read.Fault = TReadFault::rfUnreadable;
        }
        break;
      }
    }
    anyThere = anyThere || read.Fault != TReadFault::rfMissing;
    anyRead = anyRead || read.Fault == TReadFault::rfNone;
    if (FEvents != nullptr) {
      FEvents->StockArchiveRead(read);
    }
  }
  // A base edition lacks the expansions' archives; with none at all there is nothing to judge
  // the add-ons against.
  if (!anyThere) {
    FProblems.push_back({TProblemKind::pkNoStockArchives, std::string(dataDir), {}});
  }
  for (const std::string_view excluded : ExcludedTopNames) {
    FReferenceNames.erase(FoldCase(excluded));
  }
  // Stock archives read that give no names (empty, or only folders, maps, tests and campaigns)
  // would pass every add-on as touching nothing: that is no installation to judge by. Those
  // that could not be read are problems of their own already.
  if (anyRead && FReferenceNames.empty()) {
    FProblems.push_back({TProblemKind::pkNoStockNames, std::string(dataDir), {}});
  }
  if (FEvents != nullptr) {
    FEvents->ReferenceSetBuilt();
  }
}

bool TModChecker::IsStockArchive(std::string_view path) const {
  return std::any_of(StockArchivePaths().begin(), StockArchivePaths().end(),
                     [path](const std::string& tail) { return EndsWithNoCase(path, tail); });
}

const TModChecker::TReferenceSet::value_type* TModChecker::FindReferenceKey(
    std::string_view topName, std::string& folded) const {
  folded.clear();
  AppendFoldedCase(folded, topName);
  const auto found = FReferenceNames.find(folded);
  return found == FReferenceNames.end() ? nullptr : &*found;
}

bool TModChecker::IsReferenceName(std::string_view entryPath) const {
  std::string folded;
  return FindReferenceKey(entryPath.substr(0, entryPath.find('\\')), folded) != nullptr;
}

bool TModChecker::ArchiveTouchesReference(std::string_view archivePath) const {
  if (FReferenceNames.empty()) {
    return false;
  }
  const TPathParts parts = SplitLastPart(archivePath);
  std::string problem;
  const std::unique_ptr<TFolder> folder = OpenOrTell(FFileSystem, parts.Folder, problem);
  const std::optional<std::string> name =
      folder ? folder->Find(parts.Name) : std::optional<std::string>();
  return name && InspectArchive(*folder, *name, nullptr).FTouches;
}

TModChecker::TArchiveFindings TModChecker::InspectArchive(const TFolder& folder,
                                                          const std::string& name,
                                                          std::vector<std::string>* touched,
                                                          TFileByFile* files) const {
  TArchiveFindings findings = InspectArchiveOnce(folder, name, touched, files);
  // The check's own reading is what judges: when the system had no memory or descriptors to
  // spare for it while the read-ahead held some, it reads once more without the read-ahead.
  if (findings.FOutOfResources && GiveUpReadAhead()) {
    if (files != nullptr) {
      files->BeginItem(FFoundItems.size());  // afresh: the first reading's files are forgotten
    }
    findings = InspectArchiveOnce(folder, name, touched, files);
  }
  return findings;
}

TModChecker::TArchiveFindings TModChecker::InspectArchiveOnce(const TFolder& folder,
                                                              const std::string& name,
                                                              std::vector<std::string>* touched,
                                                              TFileByFile* files) const {
  TArchiveFindings findings;
  // With no stock names nothing can touch them; only an explanation needs the reading.
  if (FReferenceNames.empty() && touched == nullptr) {
    return findings;
  }
  try {
    TZipDirectory archive = OpenArchive(folder, name);
    std::string scratch;
    std::string folded;
    // The names touched so far, as a set: an add-on may touch tens of thousands.
    std::unordered_set<const TReferenceSet::value_type*> seen;
    const TReferenceSet::value_type* lastTouched = nullptr;
    const auto touch = [&](const TReferenceSet::value_type* key) {
      findings.FTouches = true;
      if (touched != nullptr && key != lastTouched) {
        lastTouched = key;
        if (seen.insert(key).second) {
          touched->push_back(key->second);
        }
      }
    };
    if (files != nullptr) {
      // Every file, looked up by its top-level name when that differs from the previous one's.
      TPreviousTopName previous(AddOnRule);
      const TReferenceSet::value_type* previousKey = nullptr;
      WalkNames(
          archive, previous, scratch,
          [&](std::string_view topName) {
            previousKey = FindReferenceKey(topName, folded);
            return previousKey != nullptr;
          },
          [&](std::string_view entryName) {
            touch(previousKey);
            files->Carry(entryName);
          });
    } else {
      TPreviousTopName previous(AddOnRule);
      WalkTopNames(archive, previous, scratch, [&](std::string_view topName) {
        const auto* key = FindReferenceKey(topName, folded);
        if (key == nullptr) {
          return true;
        }
        touch(key);
        return touched != nullptr;  // without details the first match decides
      });
    }
  } catch (const TZipError& error) {
    // An archive that cannot be read counts as not touching the game, whatever the entries
    // before its fault held.
    findings = {false, FaultOf(error), {}, false};
  } catch (const TFileRefusedError& error) {
    findings = {false, TReadFault::rfUnreadable, error.what(), error.OutOfResources()};
  } catch (const TFileError& error) {
    findings = {false, FaultOf(error), {}, false};
  } catch (const std::bad_alloc&) {
    // Its directory's bookkeeping did not fit: as refused as a read that found no memory.
    findings = {false, TReadFault::rfUnreadable, std::string(NoMemoryReason), true};
  }
  if (findings.FFault != TReadFault::rfNone) {
    if (touched != nullptr) {
      touched->clear();
    }
    if (files != nullptr) {
      files->ForgetItem();
    }
  }
  return findings;
}

bool TModChecker::IsStockFile(const TFolder& folder, std::string_view dir,
                              std::string_view name) const {
  // By its name first: only a file named like a stock archive has its path looked at.
  for (const std::string_view stockName : StockArchiveNames) {
    if (EqualsNoCase(name, stockName)) {
      if (!IsStockArchive(IncludeTrailingPathDelimiter(dir) + std::string(name))) {
        return false;
      }
      // Where several names differ in case only, the stock archive is the one the game's
      // own path for it leads to; the others may be anything.
      const std::optional<std::string> onDisk = folder.Find(stockName);
      return onDisk && *onDisk == name;
    }
  }
  return false;
}

void TModChecker::CheckArchive(const TFolder& folder, const std::string& name,
                               const std::string& path) {
  if (IsStockFile(folder, FScanFolder, name)) {
    return;
  }
  FTouched.clear();
  if (FFiles) {
    FFiles->BeginItem(FFoundItems.size());
  }
  const TArchiveFindings findings =
      InspectArchive(folder, name, FDetails ? &FTouched : nullptr, FFiles.get());
  Judge(path, findings.FTouches ? TVerdict::vdModifies : TVerdict::vdUncertain,
        TItemKind::ikArchive, FTouched, findings.FFault);
  // Uncertain, but only because it was not checked: the verdicts cannot be trusted whole.
  if (!findings.FRefused.empty() && !FScanUnsearchable) {
    FProblems.push_back({TProblemKind::pkArchive, path, findings.FRefused});
  }
}

void TModChecker::CheckOtherFile(const std::string& path) {
  Judge(path, TVerdict::vdUncertain, TItemKind::ikFile);
}

void TModChecker::CarryFolderFiles(const TFolder& folder, const std::string& path,
                                   std::string& inner, int depth) {
  // Read only, and link-safe: each subfolder is opened from its parent, never through a link
  // (links to folders are passed over), so the walk stays inside the folder whatever is
  // swapped meanwhile, and ends; files (links to files among them) are what the game would
  // read there.
  TStringList folderNames;
  TStringList fileNames;
  std::string refused;
  const auto list = [&] {
    refused.clear();
    folderNames.clear();
    fileNames.clear();
    TDirFileListBuilder::Build(folder, &folderNames, &fileNames, &refused);
  };
  list();
  // Once more without the read-ahead, which may hold what the system would need for this.
  if (!refused.empty() && GiveUpReadAhead()) {
    list();
  }
  if (!refused.empty()) {
    // The item's files are not all known: its details, and so the check, are not whole.
    NoteFolderProblem(path, refused);
    FFiles->NoteUnread(path + ": " + refused);
  }
  const std::size_t innerSize = inner.size();
  for (const std::string& fileName : fileNames) {
    if (FFiles->ItemFiles() >= FolderFilesLimit) {
      FFiles->NoteUnread("more than " + std::to_string(FolderFilesLimit) + " files");
      return;
    }
    inner.resize(innerSize);
    inner += '/';
    inner += fileName;
    FFiles->CarryDiskFile(inner);
  }
  for (const std::string& folderName : folderNames) {
    const std::string inside = IncludeTrailingPathDelimiter(path) + folderName;
    std::optional<std::unique_ptr<TFolder>> opened =
        OpenWalkFolder(inside, [&] { return folder.OpenSubfolder(folderName); });
    if (!opened) {
      continue;  // noted
    }
    if (!*opened) {
      continue;  // a link
    }
    if (depth >= FolderDepthLimit) {
      FFiles->NoteUnread(path + ": more than " + std::to_string(FolderDepthLimit) +
                         " folders deep");
      break;
    }
    inner.resize(innerSize);
    inner += '/';
    inner += folderName;
    CarryFolderFiles(**opened, inside, inner, depth + 1);
  }
  inner.resize(innerSize);
}

void TModChecker::CheckFolder(const std::string& path, std::string_view name,
                              std::string_view listedName) {
  std::string folded;
  if (const auto* key = FindReferenceKey(name.substr(0, name.find('\\')), folded)) {
    if (FFiles) {
      FFiles->BeginItem(FFoundItems.size());
      CarryItemFiles(FScanFolder + std::string(listedName), name);
    }
    Judge(path, TVerdict::vdModifies, TItemKind::ikFolder, std::span(&key->second, 1));
  } else {
    Judge(path, TVerdict::vdUncertain, TItemKind::ikFolder);
  }
}

void TModChecker::CarryItemFiles(const std::string& path, std::string_view name) {
  // The item itself as the scan found it (a link to a folder is followed here, as the game
  // follows it); below it, the walk goes from folder to folder.
  std::optional<std::unique_ptr<TFolder>> folder =
      OpenWalkFolder(path, [&] { return FFileSystem.OpenFolder(path); });
  if (!folder) {
    return;  // noted
  }
  if (!*folder) {
    FFiles->NoteUnread("cannot open the folder " + path);  // gone since it was listed
    return;
  }
  std::string inner(name);
  CarryFolderFiles(**folder, path, inner, 1);
}

std::optional<std::unique_ptr<TFolder>> TModChecker::OpenWalkFolder(
    const std::string& path, const std::function<std::unique_ptr<TFolder>()>& open) {
  try {
    try {
      return open();
    } catch (const TFileRefusedError& error) {
      // Once more without the read-ahead, which may hold what the system would need for this.
      if (!error.OutOfResources() || !GiveUpReadAhead()) {
        throw;
      }
      return open();
    }
  } catch (const TFileRefusedError& error) {
    // The item's files are not all known: its details, and so the check, are not whole.
    NoteFolderProblem(path, error.what());
    FFiles->NoteUnread(path + ": " + error.what());
  } catch (const TFileError& error) {
    FFiles->NoteUnread(path + ": " + error.what());
  }
  return std::nullopt;
}

void TModChecker::ScanFolder(std::string_view dir) {
  const std::string folder = IncludeTrailingPathDelimiter(dir);
  FScanFolder = folder;
  TStringList folderNames;
  TStringList fileNames;
  TListedFolder* const listed = TakeListed(dir, /*forReference=*/false);
  std::string problem;
  std::unique_ptr<TFolder> ownOpened;
  if (listed) {
    // Listed when the read-ahead started; a second scan of the folder lists it again.
    folderNames = std::move(listed->FolderNames);
    fileNames = std::move(listed->FileNames);
    problem = std::move(listed->Problem);
    listed->Dir.clear();
  } else {
    ownOpened = OpenOrTell(FFileSystem, dir, problem);
    if (ownOpened) {
      // A folder that cannot be listed yields the names gathered, if any.
      TDirFileListBuilder::Build(*ownOpened, &folderNames, &fileNames, &problem);
    }
  }
  const TFolder* const opened = listed ? listed->Folder.get() : ownOpened.get();
  FScanUnsearchable = false;
  if (opened && problem.empty() && !fileNames.empty()) {
    // Listed, but perhaps not searchable: its names would all be there and nothing in it
    // could be opened.
    try {
      opened->RequireSearch();
    } catch (const TFileError& error) {
      problem = error.what();
      FScanUnsearchable = true;
    }
  }
  if (!problem.empty()) {
    NoteFolderProblem(dir, std::move(problem));
  }
  if (!opened) {
    return;  // a folder that is not there gives no lines
  }
  if (FDetails) {
    FDiskFolder = IncludeTrailingPathDelimiter(FFileSystem.PathOnDisk(dir));
  }
  for (const std::string& fileName : fileNames) {
    const std::string path = folder + fileName;
    FormDiskPath(fileName, /*folder=*/false);
    if (IsArchiveName(fileName)) {
      CheckArchive(*opened, fileName, path);
    } else {
      CheckOtherFile(path);
    }
  }
  for (const std::string& folderName : folderNames) {
    FormDiskPath(folderName, /*folder=*/true);
    const std::string_view name = TrimControlAndSpace(folderName);
    CheckFolder(folder + std::string(name) + PathDelimiter, name, folderName);
  }
}

}  // namespace tarnwick
