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
  data.FDir = dataDir;
  data.FForReference = true;
  data.FFolder = OpenOrTell(fileSystem, dataDir, data.FProblem);
  if (data.FFolder) {
    for (std::string& name : toOpen.StockArchivesIn(*data.FFolder)) {
      FReadAhead.Expect(*data.FFolder, std::move(name));
    }
  }
  FReadAhead.StartUnlessCached();
  for (const std::string& dir : dirs) {
    TListedFolder& listed = FListed.emplace_back();
    listed.FDir = dir;
    listed.FFolder = OpenOrTell(fileSystem, dir, listed.FProblem);
    if (!listed.FFolder) {
      continue;
    }
    TDirFileListBuilder::Build(*listed.FFolder, &listed.FFolderNames, &listed.FFileNames,
                               &listed.FProblem);
    for (const std::string& fileName : listed.FFileNames) {
      if (toOpen.OpensInScan(*listed.FFolder, dir, fileName)) {
        FReadAhead.Expect(*listed.FFolder, fileName);
      }
    }
  }
}

TListedFolder* TInstallationReadAhead::TakeListed(std::string_view dir, bool forReference) {
  for (TListedFolder& listed : FListed) {
    if (listed.FDir == dir && listed.FForReference == forReference && !listed.FDir.empty()) {
      return &listed;
    }
  }
  return nullptr;
}

}  // namespace tarnwick
