// A folder of a POSIX system opened once, by descriptor: the platform layer's own TFolder,
// shared by the file system and the file opener. Depth does not matter: everything inside
// is reached relative to the descriptor, never through a full path.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UFileSystem.h"

struct stat;

namespace tarnwick {

// Throws for the system call `what` that failed with `error`: TFileError when the entry
// itself is at fault (gone, no folder on the way, a link that loops or leads nowhere),
// else TFileRefusedError (see there), with the system's reason after `what`.
[[noreturn]] void ThrowFileError(const std::string& what, int error);

// The stamp of a file from its status.
TFileStamp StampFromStatus(const struct stat& info);

class TPosixFolder final : public TFolder {
 public:
  // The folder `path` names, as TFileSystem::OpenFolder finds it; null when there is none;
  // throws TFileError when it cannot be opened.
  static std::unique_ptr<TPosixFolder> Open(std::string_view path);
  // As Open, null also when it cannot be opened.
  static std::unique_ptr<TPosixFolder> OpenOrNull(std::string_view path);

  TPosixFolder(int descriptor, std::string path);
  TPosixFolder(const TPosixFolder&) = delete;
  TPosixFolder& operator=(const TPosixFolder&) = delete;
  ~TPosixFolder() override;

  int Descriptor() const { return FDescriptor; }

  void List(std::vector<std::string>& folders, std::vector<std::string>& files) const override;
  void RequireSearch() const override;
  std::optional<std::string> Find(std::string_view name) const override;
  TEntryKind KindOf(std::string_view name) const override;
  std::unique_ptr<TFileReader> OpenFile(std::string_view name) const override;
  std::optional<TFileStamp> StampOf(std::string_view name) const override;
  std::unique_ptr<TFolder> OpenSubfolder(std::string_view name) const override;

 private:
  // Whether the last listing gave `name` as a regular file.
  bool ListedRegular(std::string_view name) const;

  int FDescriptor;
  std::string FPath;  // as it was given, for messages
  bool FListable = true;
  // What the last listing gave as regular files, by the hash of their names, sorted, and the
  // names of everything else it gave, so that a name of another kind that shares a hash is
  // never taken for one. Written by List and read by OpenFile, which may run on other threads.
  mutable std::mutex FListedMutex;
  mutable std::vector<std::uint64_t> FRegularHashes;
  mutable std::vector<std::string> FOtherNames;
};

}  // namespace tarnwick
