#include "engine/UModChecker.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "engine/UDirFileListBuilder.h"
#include "platform/UFileSystem.h"
#include "platform/UText.h"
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

constexpr std::string_view ScanningPrefix = " . сканирование ";
constexpr std::string_view ModifyingMark = "[!!!]  ";
constexpr std::string_view UncertainMark = "[???]  ";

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

// The part of an entry's name before its first separator, in UTF-8. Code pages keep ASCII
// as it is and UTF-8 never hides a separator inside a longer character, so an ASCII part can
// be cut from the stored bytes without decoding the rest of the name; `scratch` holds a
// decoded name otherwise.
std::string_view TopLevelName(const TZipEntry& entry, bool cutAtBackslash, std::string& scratch) {
  const auto isSeparator = [cutAtBackslash](char c) {
    return c == '/' || (cutAtBackslash && c == '\\');
  };
  const std::string_view stored = entry.FStoredName;
  // One pass over the stored bytes: up to the first separator, noting anything beyond ASCII.
  unsigned char seen = 0;
  std::size_t end = 0;
  while (end < stored.size() && !isSeparator(stored[end])) {
    seen |= static_cast<unsigned char>(stored[end]);
    ++end;
  }
  if (seen < 0x80) {
    return stored.substr(0, end);
  }
  const std::string_view name =
      DecodeZipEntryName(stored, entry.FFlags, entry.FVersionMadeBy, scratch);
  return name.substr(0, static_cast<std::size_t>(
                            std::find_if(name.begin(), name.end(), isSeparator) - name.begin()));
}

}  // namespace

void TModChecker::DoLog(std::string_view text) const {
  if (FOnLog) {
    FOnLog(text);
  }
}

void TModChecker::BuildReferenceSet(std::string_view dataDir) {
  const std::string folder = IncludeTrailingPathDelimiter(dataDir);
  FReferenceNames.clear();
  FUnreadableStock.clear();
  // The data folder is looked up once; each archive is found in it as a stock archive's
  // path is found on disk.
  const std::unique_ptr<TFolder> opened = FFileSystem.OpenFolder(dataDir);
  // The previous key, kept across all six archives: runs of entries under one top-level
  // name are offered to the set once.
  std::string previous;
  std::string key;
  std::string scratch;
  for (const std::string_view archiveName : StockArchiveNames) {
    const std::string path = folder + std::string(archiveName);
    DoLog(std::string(ScanningPrefix) + path);
    const std::optional<std::string> name =
        opened ? opened->Find(archiveName) : std::optional<std::string>();
    // Judged by its attributes alone: a folder, or an entry whose attributes cannot be read,
    // is a missing archive.
    if (!name || opened->KindOf(*name) != TEntryKind::ekFile) {
      continue;
    }
    try {
      const std::unique_ptr<TFileReader> file = opened->OpenFile(*name);
      const TZipDirectory archive(*file);
      for (const TZipEntry& entry : archive) {
        // Entries with an empty name have no top-level name to learn.
        if (entry.FStoredName.empty() || entry.FStoredName.back() == '/') {
          continue;
        }
        key.clear();
        AppendLowerAscii(key, TopLevelName(entry, /*cutAtBackslash=*/false, scratch));
        if (key != previous) {
          FReferenceNames.insert(FoldCase(key));
          previous = key;
        }
      }
    } catch (const TZipError& error) {
      // A broken stock archive contributes nothing; opening is all or nothing.
      FUnreadableStock.push_back({path, error.what()});
    } catch (const TFileError& error) {
      FUnreadableStock.push_back({path, error.what()});
    }
  }
  for (const std::string_view excluded : ExcludedTopNames) {
    FReferenceNames.erase(FoldCase(excluded));
  }
  DoLog("");
}

bool TModChecker::IsStockArchive(std::string_view path) const {
  return std::any_of(StockArchivePaths().begin(), StockArchivePaths().end(),
                     [path](const std::string& tail) { return EndsWithNoCase(path, tail); });
}

bool TModChecker::HoldsReferenceKey(std::string_view topName, std::string& folded) const {
  folded.clear();
  AppendFoldedCase(folded, topName);
  return FReferenceNames.find(folded) != FReferenceNames.end();
}

bool TModChecker::IsReferenceName(std::string_view entryPath) const {
  std::string folded;
  return HoldsReferenceKey(entryPath.substr(0, entryPath.find('\\')), folded);
}

bool TModChecker::ArchiveTouchesReference(std::string_view archivePath) const {
  if (FReferenceNames.empty()) {
    return false;
  }
  const TPathParts parts = SplitLastPart(archivePath);
  const std::unique_ptr<TFolder> folder = FFileSystem.OpenFolder(parts.FFolder);
  const std::optional<std::string> name =
      folder ? folder->Find(parts.FName) : std::optional<std::string>();
  return name && OpenedArchiveTouchesReference(*folder, *name);
}

bool TModChecker::OpenedArchiveTouchesReference(const TFolder& folder,
                                                const std::string& name) const {
  if (FReferenceNames.empty()) {
    return false;
  }
  try {
    const std::unique_ptr<TFileReader> file = folder.OpenFile(name);
    const TZipDirectory archive(*file);
    std::string scratch;
    std::string folded;
    // Entries come grouped by top-level name: a name just found not to be a key is not looked
    // up again for the entries that follow it.
    std::string previousMiss;
    bool havePreviousMiss = false;
    for (const TZipEntry& entry : archive) {
      if (!entry.FStoredName.empty() && entry.FStoredName.back() == '/') {
        continue;
      }
      // Entries stored with `\` separators are cut there too.
      const std::string_view topName = TopLevelName(entry, /*cutAtBackslash=*/true, scratch);
      if (havePreviousMiss && topName == previousMiss) {
        continue;
      }
      if (HoldsReferenceKey(topName, folded)) {
        return true;
      }
      previousMiss.assign(topName);
      havePreviousMiss = true;
    }
  } catch (const TZipError&) {
    // An archive that cannot be read counts as not touching the game.
  } catch (const TFileError&) {
  }
  return false;
}

bool TModChecker::IsStockFile(const TFolder& folder, std::string_view name,
                              std::string_view path) const {
  if (!IsStockArchive(path)) {
    return false;
  }
  for (const std::string_view stockName : StockArchiveNames) {
    if (EqualsNoCase(name, stockName)) {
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
  if (IsStockFile(folder, name, path)) {
    return;
  }
  if (OpenedArchiveTouchesReference(folder, name)) {
    DoLog(std::string(ModifyingMark) + path);
    FFoundItems.push_back(path);
  } else {
    DoLog(std::string(UncertainMark) + path);
  }
}

void TModChecker::CheckOtherFile(const std::string& path) {
  DoLog(std::string(UncertainMark) + path);
}

void TModChecker::CheckFolder(const std::string& path, std::string_view name) {
  if (IsReferenceName(name)) {
    DoLog(std::string(ModifyingMark) + path);
    FFoundItems.push_back(path);
  } else {
    DoLog(std::string(UncertainMark) + path);
  }
}

void TModChecker::ScanFolder(std::string_view dir) {
  const std::string folder = IncludeTrailingPathDelimiter(dir);
  const std::unique_ptr<TFolder> opened = FFileSystem.OpenFolder(dir);
  if (!opened) {
    return;  // a folder that is not there gives no lines
  }
  TStringList folderNames;
  TStringList fileNames;
  // A folder that cannot be listed yields the names gathered, if any.
  TDirFileListBuilder::Build(*opened, &folderNames, &fileNames);
  for (const std::string& fileName : fileNames) {
    const std::string path = folder + fileName;
    if (IsArchiveName(fileName)) {
      CheckArchive(*opened, fileName, path);
    } else {
      CheckOtherFile(path);
    }
  }
  for (const std::string& folderName : folderNames) {
    const std::string_view name = TrimControlAndSpace(folderName);
    CheckFolder(folder + std::string(name) + PathDelimiter, name);
  }
}

}  // namespace tarnwick
