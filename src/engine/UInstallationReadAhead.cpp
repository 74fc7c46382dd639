#include "engine/UInstallationReadAhead.h"

#include "engine/UDirFileListBuilder.h"
#include "platform/UReadOnlyFile.h"

namespace tarnwick {

std::unique_ptr<TFolder> OpenOrTell(const TFileSystem& fileSystem, std::string_view dir,
                                    std::string& problem) {
  try {
    return fileSystem.OpenFolder(dir);
  } catch (const TFileError& error) {
    problem = error.what();
    return nullptr;
  }
}

TInstallationReadAhead::TInstallationReadAhead(const TFileSystem& fileSystem,
                                               std::string_view dataDir,
                                               std::span<const std::string> dirs,
                                               const TArchivesToOpen& toOpen,
                                               const TReadAhead::TLimits& limits,
                                               TArchiveReadAhead::TStart start, std::size_t window)
    : FReadAhead(limits, start, window) {
  // The folders are not moved once the read-ahead has been told of them.
  FListed.reserve(dirs.size() + 1);
  // The stock archives first, as the reference build opens them. On an empty cache they are
  // read while the folders are listed.
  TListedFolder& data = FListed.emplace_back();
  data.Dir = dataDir;
  data.ForReference = true;
  data.Folder = OpenOrTell(fileSystem, dataDir, data.Problem);
  if (data.Folder) {
    for (std::string& name : toOpen.StockArchivesIn(*data.Folder)) {
      FReadAhead.Expect(*data.Folder, std::move(name));
    }
  }
  FReadAhead.StartUnlessCached();
  for (const std::string& dir : dirs) {
    TListedFolder& listed = FListed.emplace_back();
    listed.Dir = dir;
    // The helpers may hold what the system would need to open and list the folder: then the
    // read-ahead gives way, and the folder is opened and listed once more.
    for (bool again = true;; again = false) {
      listed.Problem.clear();
      listed.FolderNames.clear();
      listed.FileNames.clear();
      listed.Folder = OpenOrTell(fileSystem, dir, listed.Problem);
      if (listed.Folder) {
        TDirFileListBuilder::Build(*listed.Folder, &listed.FolderNames, &listed.FileNames,
                                   &listed.Problem);
      }
      if (listed.Problem.empty() || !again || !FReadAhead.GiveUp()) {
        break;
      }
    }
    if (!listed.Folder) {
      continue;
    }
    for (const std::string& fileName : listed.FileNames) {
      if (toOpen.OpensInScan(*listed.Folder, dir, fileName)) {
        FReadAhead.Expect(*listed.Folder, fileName);
      }
    }
  }
}

TListedFolder* TInstallationReadAhead::TakeListed(std::string_view dir, bool forReference) {
  for (TListedFolder& listed : FListed) {
    if (listed.Dir == dir && listed.ForReference == forReference && !listed.Dir.empty()) {
      return &listed;
    }
  }
  return nullptr;
}

}  // namespace tarnwick
