// The file system on POSIX systems, where names are matched byte for byte and folders come
// in no defined order: lookups fall back to matching each missing part of a path without
// regard to letter case, and listings are sorted into the order NTFS keeps. Folders are
// opened by descriptor, part by part where a path is too long or not there as written, and
// what lies inside them is reached relative to that descriptor.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <mutex>
#include <utility>

#include "platform/UCaseFold.h"
#include "platform/UFileSystem.h"
#include "platform/UPosixFolder.h"
#include "platform/UReadOnlyFile.h"
#include "platform/USystemError.h"

namespace tarnwick {

namespace {

// A descriptor, closed when the object goes.
class TDescriptor {
 public:
  explicit TDescriptor(int descriptor = -1) : FDescriptor(descriptor) {}
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  ~TDescriptor() { Reset(-1); }

  int Get() const { return FDescriptor; }
  int Release() { return std::exchange(FDescriptor, -1); }
  void Reset(int descriptor) {
    if (FDescriptor >= 0) {
      close(FDescriptor);
    }
    FDescriptor = descriptor;
  }

 private:
  int FDescriptor;
};

// Opens the folder `name` in the folder `at` (or the path `name` when `at` is AT_FDCWD),
// with `more` among the flags (O_NOFOLLOW: not through a link). A folder that may be searched
// but not read is still opened, for reaching what is inside.
int OpenFolderAt(int at, const char* name, int more = 0) {
  int descriptor;
  do {
    descriptor = openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | more);
  } while (descriptor < 0 && errno == EINTR);
#ifdef O_PATH
  if (descriptor < 0 && errno == EACCES) {
    descriptor = openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC | more);
    if (descriptor < 0) {
      errno = EACCES;
    }
  }
#endif
  return descriptor;
}

// A listing of an open folder, closed when the object goes. It reads through a duplicate of
// the folder's descriptor, so the folder stays open and can be listed again.
class TFolderStream {
 public:
  explicit TFolderStream(int folder) {
    const int duplicate = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0) {
      FError = errno;
      return;
    }
    FDir = fdopendir(duplicate);
    if (FDir == nullptr) {
      FError = errno;
      close(duplicate);
      return;
    }
    rewinddir(FDir);  // the duplicate shares the position any earlier listing left
  }
  TFolderStream(const TFolderStream&) = delete;
  TFolderStream& operator=(const TFolderStream&) = delete;
  ~TFolderStream() {
    if (FDir != nullptr) {
      closedir(FDir);
    }
  }

  bool IsOpen() const { return FDir != nullptr; }

  // The next entry other than "." and ".."; nullptr at the end or on an error, told apart
  // by Failed().
  const dirent* Next() {
    for (;;) {
      errno = 0;
      const dirent* entry = readdir(FDir);
      if (entry == nullptr) {
        FError = errno;
        return nullptr;
      }
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") {
        return entry;
      }
    }
  }
  bool Failed() const { return FError != 0; }
  // Why the listing could not be opened or broke off.
  int Error() const { return FError; }

 private:
  DIR* FDir = nullptr;
  int FError = 0;
};

// Errors that say the path names nothing, as opposed to a path that cannot be examined.
bool MeansMissing(int error) {
  return error == ENOENT || error == ENOTDIR;
}

bool IsLinkOrUnknown(unsigned char type) {
  return type == DT_LNK || type == DT_UNKNOWN;
}

struct TEntryMatch {
  std::string FName;
  unsigned char FType;
};

// The entry of the open folder `folder` that `name` stands for: the entry of exactly that
// name whatever its kind, else the first in listing order of those equal to it without
// regard to case. nullopt when there is none, or when the folder cannot be read to its end.
std::optional<TEntryMatch> FindEntry(int folder, std::string_view name) {
  TFolderStream stream(folder);
  if (!stream.IsOpen()) {
    return std::nullopt;
  }
  std::optional<TEntryMatch> best;
  while (const dirent* entry = stream.Next()) {
    const std::string_view candidate = entry->d_name;
    if (candidate == name) {
      return TEntryMatch{std::string(candidate), entry->d_type};
    }
    if (EqualsNoCase(candidate, name) && (!best || CompareForListing(candidate, best->FName) < 0)) {
      best = TEntryMatch{std::string(candidate), entry->d_type};
    }
  }
  if (stream.Failed()) {
    return std::nullopt;
  }
  return best;
}

struct TSpan {
  std::size_t FStart;
  std::size_t FEnd;
};

// The non-empty runs between separators.
std::vector<TSpan> SplitComponents(std::string_view path) {
  std::vector<TSpan> components;
  std::size_t at = 0;
  while (at < path.size()) {
    if (path[at] == PathDelimiter) {
      ++at;
      continue;
    }
    const std::size_t end = std::min(path.find(PathDelimiter, at), path.size());
    components.push_back({at, end});
    at = end;
  }
  return components;
}

// The name on disk of the entry `name` stands for in the open folder `folder`: `name` itself
// when an entry of exactly that name is there, whatever its kind (a file, a link that leads
// nowhere), else the first in listing order of those equal to it without regard to case.
// Where the entry cannot be examined (a folder that may be read but not searched), the
// listing still shows which name is there. nullopt when there is none, with `error` saying
// why: ENOENT, or the reason the entry could not be examined.
std::optional<std::string> NameOnDisk(int folder, std::string_view name, int& error) {
  const std::string text(name);
  struct stat info;
  if (fstatat(folder, text.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    return text;
  }
  error = errno;
  if (name == "." || name == "..") {
    return std::nullopt;  // in every folder: this one cannot be searched
  }
  std::optional<TEntryMatch> match = FindEntry(folder, name);
  if (!match) {
    return std::nullopt;
  }
  return std::move(match->FName);
}

// The one walk down a formed path: from the root or the current folder, one part at a time,
// each part as NameOnDisk finds it in the folder before, every folder on the way opened by
// descriptor (so depth does not matter) and the choice of a part never revised. Opening a
// folder walks every part; finding a path on disk stops short of the last, which may be a file.
struct TWalk {
  TDescriptor FFolder;  // the last folder opened; -1 when the walk failed
  std::string FOnDisk;  // the path with each part walked as found on disk
  std::string FLast;    // the last part as found (when it was not opened)
  int FError = 0;       // why the walk failed: ENOENT or ENOTDIR when a part is missing
};

void Walk(std::string_view path, bool openLast, TWalk& walk) {
  walk.FOnDisk.assign(path);
  walk.FFolder.Reset(OpenFolderAt(AT_FDCWD, path.front() == PathDelimiter ? "/" : "."));
  if (walk.FFolder.Get() < 0) {
    walk.FError = errno;
    return;
  }
  const std::vector<TSpan> parts = SplitComponents(path);
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const TSpan part = parts[index];
    int error = ENOENT;
    std::optional<std::string> name =
        NameOnDisk(walk.FFolder.Get(), path.substr(part.FStart, part.FEnd - part.FStart), error);
    if (!name) {
      walk.FFolder.Reset(-1);
      walk.FError = error;
      return;
    }
    // Names equal without regard to case have the same length under our fold.
    walk.FOnDisk.replace(part.FStart, part.FEnd - part.FStart, *name);
    if (index + 1 == parts.size() && !openLast) {
      walk.FLast = std::move(*name);
      return;
    }
    const int next = OpenFolderAt(walk.FFolder.Get(), name->c_str());
    if (next < 0) {
      walk.FError = errno;
      walk.FFolder.Reset(-1);
      return;
    }
    walk.FFolder.Reset(next);
  }
}

// stat for a path of any length: one too long to name at once is examined from its folder,
// found part by part whatever the case.
int StatAnyLength(const std::string& path, struct stat& info) {
  if (stat(path.c_str(), &info) == 0) {
    return 0;
  }
  if (errno != ENAMETOOLONG) {
    return -1;
  }
  const TPathParts split = SplitLastPart(path);
  const std::unique_ptr<TPosixFolder> folder = TPosixFolder::OpenOrNull(split.Folder);
  if (!folder) {
    errno = ENOENT;
    return -1;
  }
  if (split.Name.empty()) {
    return fstat(folder->Descriptor(), &info);
  }
  const std::optional<std::string> onDisk = folder->Find(split.Name);
  if (!onDisk) {
    errno = ENOENT;
    return -1;
  }
  return fstatat(folder->Descriptor(), onDisk->c_str(), &info, 0);
}

// What stat says about a path, looked up without regard to case where it is missing.
struct TAttributes {
  bool FReadable = false;
  bool FFolder = false;
  int FError = ENOENT;
  std::string FPath;  // the path examined last: as written, or as found on disk
};

TAttributes ReadAttributes(std::string_view path) {
  TAttributes result;
  if (path.empty()) {
    return result;
  }
  result.FPath = std::string(path);
  struct stat info;
  if (StatAnyLength(result.FPath, info) != 0) {
    result.FError = errno;
    if (!MeansMissing(result.FError)) {
      return result;
    }
    std::optional<std::string> resolved = ResolvePath(path);
    if (!resolved || *resolved == result.FPath) {
      return result;  // nothing there, or a link as written that leads nowhere
    }
    result.FPath = std::move(*resolved);
    if (stat(result.FPath.c_str(), &info) != 0) {
      result.FError = errno;
      return result;
    }
  }
  result.FReadable = true;
  result.FFolder = S_ISDIR(info.st_mode);
  return result;
}

// Where stat cannot examine an entry that does exist (a folder that may be read but not
// searched, a link that loops), the listing of its folder can still show it.
bool ListedAsFile(const std::string& path) {
  if (path.back() == PathDelimiter) {
    return false;  // a file's path never ends with a separator
  }
  const TPathParts split = SplitLastPart(path);
  if (split.Name == "." || split.Name == "..") {
    return false;
  }
  const std::unique_ptr<TPosixFolder> folder = TPosixFolder::OpenOrNull(split.Folder);
  if (!folder) {
    return false;
  }
  const std::optional<TEntryMatch> entry = FindEntry(folder->Descriptor(), split.Name);
  // The entry's own stat has failed already: a link or an unknown kind counts as a file, as in
  // a listing.
  return entry && entry->FType != DT_DIR;
}

class TSystemFileSystem final : public TFileSystem {
 public:
  std::unique_ptr<TFolder> OpenFolder(std::string_view path) const override {
    return TPosixFolder::Open(path);
  }
};

}  // namespace

void ThrowFileError(const std::string& what, int error) {
  const std::string message = what + ": " + SystemErrorText(static_cast<unsigned long>(error));
  if (error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENXIO) {
    throw TFileError(message);
  }
  throw TFileRefusedError(message, error == ENOMEM || error == EMFILE || error == ENFILE);
}

std::unique_ptr<TPosixFolder> TPosixFolder::Open(std::string_view path) {
  if (path.empty()) {
    return nullptr;
  }
  std::string text(path);
  int descriptor = OpenFolderAt(AT_FDCWD, text.c_str());
  if (descriptor < 0 && (MeansMissing(errno) || errno == ENAMETOOLONG)) {
    TWalk walk;
    Walk(text, true, walk);
    descriptor = walk.FFolder.Release();
    errno = walk.FError;
  }
  if (descriptor < 0) {
    if (MeansMissing(errno)) {
      return nullptr;
    }
    ThrowFileError("cannot open the folder", errno);
  }
  return std::make_unique<TPosixFolder>(descriptor, std::move(text));
}

std::unique_ptr<TPosixFolder> TPosixFolder::OpenOrNull(std::string_view path) {
  try {
    return Open(path);
  } catch (const TFileError&) {
    return nullptr;
  }
}

TPosixFolder::TPosixFolder(int descriptor, std::string path)
    : FDescriptor(descriptor), FPath(std::move(path)) {
#ifdef O_PATH
  // Opened only to reach what is inside (see OpenFolderAt): reading it was refused.
  const int flags = fcntl(descriptor, F_GETFL);
  FListable = flags < 0 || (flags & O_PATH) == 0;
#endif
}

TPosixFolder::~TPosixFolder() {
  close(FDescriptor);
}

void TPosixFolder::List(std::vector<std::string>& folders, std::vector<std::string>& files) const {
  if (!FListable) {
    ThrowFileError("cannot list the folder", EACCES);
  }
  TFolderStream stream(FDescriptor);
  if (!stream.IsOpen()) {
    ThrowFileError("cannot list the folder", stream.Error());
  }
  std::vector<std::string> foundFolders;
  std::vector<std::string> foundFiles;
  std::vector<std::uint64_t> regularHashes;
  std::vector<std::string> otherNames;
  while (const dirent* entry = stream.Next()) {
    if (entry->d_type == DT_REG) {
      regularHashes.push_back(std::hash<std::string_view>()(entry->d_name));
    } else if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      otherNames.emplace_back(entry->d_name);
    }
    bool isFolder = entry->d_type == DT_DIR;
    if (IsLinkOrUnknown(entry->d_type)) {
      // Only these need a look at the entry itself; links are followed, and a link that
      // leads nowhere or loops (stat fails) is a file.
      struct stat info;
      isFolder = fstatat(FDescriptor, entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
    }
    (isFolder ? foundFolders : foundFiles).emplace_back(entry->d_name);
  }

  const auto listingOrder = [](const std::string& a, const std::string& b) {
    return CompareForListing(a, b) < 0;
  };
  std::sort(foundFolders.begin(), foundFolders.end(), listingOrder);
  std::sort(foundFiles.begin(), foundFiles.end(), listingOrder);
  folders.insert(folders.end(), std::make_move_iterator(foundFolders.begin()),
                 std::make_move_iterator(foundFolders.end()));
  files.insert(files.end(), std::make_move_iterator(foundFiles.begin()),
               std::make_move_iterator(foundFiles.end()));
  std::sort(regularHashes.begin(), regularHashes.end());
  std::sort(otherNames.begin(), otherNames.end());
  {
    const std::lock_guard lock(FListedMutex);
    FRegularHashes = std::move(regularHashes);
    FOtherNames = std::move(otherNames);
  }
  if (stream.Failed()) {
    ThrowFileError("the listing of the folder broke off", stream.Error());
  }
}

void TPosixFolder::RequireSearch() const {
  struct stat info;
  if (fstatat(FDescriptor, ".", &info, 0) != 0) {
    ThrowFileError("cannot search the folder", errno);
  }
}

std::optional<std::string> TPosixFolder::Find(std::string_view name) const {
  if (name.empty() || name.find(PathDelimiter) != std::string_view::npos) {
    return std::nullopt;
  }
  int ignored = 0;
  return NameOnDisk(FDescriptor, name, ignored);
}

TEntryKind TPosixFolder::KindOf(std::string_view name) const {
  struct stat info;
  if (fstatat(FDescriptor, std::string(name).c_str(), &info, 0) != 0) {
    return MeansMissing(errno) ? TEntryKind::ekMissing : TEntryKind::ekUnreadable;
  }
  return S_ISDIR(info.st_mode) ? TEntryKind::ekFolder : TEntryKind::ekFile;
}

bool TPosixFolder::ListedRegular(std::string_view name) const {
  const std::lock_guard lock(FListedMutex);
  return std::binary_search(FRegularHashes.begin(), FRegularHashes.end(),
                            std::hash<std::string_view>()(name)) &&
         !std::binary_search(FOtherNames.begin(), FOtherNames.end(), name);
}

std::unique_ptr<TFileReader> TPosixFolder::OpenFile(std::string_view name) const {
  return std::make_unique<TReadOnlyFile>(TOpenFolderRef{FDescriptor, FPath, ListedRegular(name)},
                                         name);
}

std::unique_ptr<TFolder> TPosixFolder::OpenSubfolder(std::string_view name) const {
  std::string text(name);
  const int descriptor = OpenFolderAt(FDescriptor, text.c_str(), O_NOFOLLOW);
  if (descriptor < 0) {
    const int error = errno;
    // A link makes the open fail (ELOOP, or ENOTDIR beside O_DIRECTORY); only then is the
    // entry looked at, to tell a link, passed over, from what is no folder.
    struct stat info;
    if ((error == ELOOP || error == ENOTDIR) &&
        fstatat(FDescriptor, text.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(info.st_mode)) {
      return nullptr;
    }
    ThrowFileError("cannot open the folder", error);
  }
  std::string path = IncludeTrailingPathDelimiter(FPath);
  path += text;
  return std::make_unique<TPosixFolder>(descriptor, std::move(path));
}

std::optional<TFileStamp> TPosixFolder::StampOf(std::string_view name) const {
  struct stat info;
  if (fstatat(FDescriptor, std::string(name).c_str(), &info, 0) != 0) {
    return std::nullopt;
  }
  return StampFromStatus(info);
}

const TFileSystem& SystemFileSystem() {
  static const TSystemFileSystem system;
  return system;
}

std::optional<std::string> ResolvePath(std::string_view path) {
  if (path.empty()) {
    return std::nullopt;
  }
  struct stat info;
  if (lstat(std::string(path).c_str(), &info) == 0) {
    return std::string(path);
  }
  if (!MeansMissing(errno)) {
    return std::nullopt;
  }
  TWalk walk;
  Walk(path, false, walk);
  if (walk.FFolder.Get() < 0 || walk.FLast.empty()) {
    return std::nullopt;
  }
  // Every part is found; a trailing separator still needs the last one to be a folder. (An
  // entry in a folder that may be listed but not searched stays found.)
  if (path.back() == PathDelimiter) {
    walk.FLast += PathDelimiter;
  }
  if (fstatat(walk.FFolder.Get(), walk.FLast.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 &&
      MeansMissing(errno)) {
    return std::nullopt;
  }
  return std::move(walk.FOnDisk);
}

bool FolderExists(std::string_view path) {
  const TAttributes attributes = ReadAttributes(path);
  return attributes.FReadable && attributes.FFolder;
}

bool FileExistsByAttributes(std::string_view path) {
  const TAttributes attributes = ReadAttributes(path);
  return attributes.FReadable && !attributes.FFolder;
}

bool FileExists(std::string_view path) {
  const TAttributes attributes = ReadAttributes(path);
  if (attributes.FReadable) {
    return !attributes.FFolder;
  }
  if (path.empty() || MeansMissing(attributes.FError) || attributes.FError == ENAMETOOLONG) {
    return false;
  }
  return ListedAsFile(attributes.FPath);
}

bool ListFolder(std::string_view folder, std::vector<std::string>& folders,
                std::vector<std::string>& files) {
  try {
    const std::unique_ptr<TPosixFolder> opened = TPosixFolder::Open(folder);
    if (!opened) {
      return false;
    }
    opened->List(folders, files);
  } catch (const TFileError&) {
    return false;
  }
  return true;
}

std::string FolderOfArgument(std::string_view text) {
  return std::string(text);
}

}  // namespace tarnwick
