// The file system on Windows: the system itself finds names without regard to letter case
// and returns folder entries in its own order, so paths are used as formed and listings are
// kept as the system returns them. Paths cross into the system's wide calls as UTF-16, in
// their long form, so an installation deeper than MAX_PATH is seen whole.
#include <memory>
#include <optional>
#include <string>

#include "platform/UFileSystem.h"
#include "platform/UFolderText.h"
#include "platform/UReadOnlyFile.h"
#include "platform/UWin32FileError.h"
#include "platform/UWin32FileStamp.h"
#include "platform/UWin32Path.h"
#include "platform/UWin32Text.h"

namespace tarnwick {

namespace {

// A search handle of FindFirstFile(Ex)W, closed when the object goes.
class TFindHandle {
 public:
  explicit TFindHandle(HANDLE handle) : FHandle(handle) {}
  TFindHandle(const TFindHandle&) = delete;
  TFindHandle& operator=(const TFindHandle&) = delete;
  ~TFindHandle() {
    if (IsOpen()) {
      FindClose(FHandle);
    }
  }

  bool IsOpen() const { return FHandle != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return FHandle; }

 private:
  HANDLE FHandle;
};

// A handle of CreateFileW, closed when the object goes.
class TFileHandle {
 public:
  explicit TFileHandle(HANDLE handle = INVALID_HANDLE_VALUE) : FHandle(handle) {}
  TFileHandle(TFileHandle&& other) noexcept : FHandle(other.FHandle) {
    other.FHandle = INVALID_HANDLE_VALUE;
  }
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  TFileHandle& operator=(TFileHandle&&) = delete;
  ~TFileHandle() {
    if (FHandle != INVALID_HANDLE_VALUE) {
      CloseHandle(FHandle);
    }
  }

  HANDLE Get() const { return FHandle; }

 private:
  HANDLE FHandle;
};

struct TAttributes {
  DWORD FValue = INVALID_FILE_ATTRIBUTES;
  DWORD FError = ERROR_FILE_NOT_FOUND;

  bool Readable() const { return FValue != INVALID_FILE_ATTRIBUTES; }
  bool Folder() const { return Readable() && (FValue & FILE_ATTRIBUTE_DIRECTORY) != 0; }
};

TAttributes ReadAttributes(std::string_view path) {
  TAttributes result;
  if (path.empty()) {
    return result;
  }
  const std::optional<std::wstring> wide = SystemPath(path);
  if (!wide) {
    result.FError = ERROR_INVALID_NAME;
    return result;
  }
  result.FValue = GetFileAttributesW(wide->c_str());
  if (!result.Readable()) {
    result.FError = GetLastError();
  }
  return result;
}

// Errors that say the path names nothing, as opposed to an entry that cannot be examined
// (one held open by another program without sharing, for instance).
bool MeansMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_INVALID_NAME;
}

// Appends the names inside `folder` as ListFolder does: ERROR_SUCCESS when the listing ran to
// its normal end, else the system's error (ERROR_FILE_NOT_FOUND: nothing at all matched).
DWORD ListInto(std::string_view folder, std::vector<std::string>& folders,
               std::vector<std::string>& files) {
  if (folder.empty()) {
    return ERROR_PATH_NOT_FOUND;  // the empty text names no folder (not the current drive's root)
  }
  const std::optional<std::wstring> pattern =
      SystemPath(IncludeTrailingPathDelimiter(folder) + "*");
  if (!pattern) {
    return ERROR_INVALID_NAME;
  }
  WIN32_FIND_DATAW data;
  const TFindHandle search(FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &data,
                                            FindExSearchNameMatch, nullptr,
                                            FIND_FIRST_EX_LARGE_FETCH));
  if (!search.IsOpen()) {
    return GetLastError();
  }
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") {
      continue;
    }
    // Links to folders carry the folder attribute themselves.
    const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    (isFolder ? folders : files).push_back(NarrowToUtf8(name));
  } while (FindNextFileW(search.Get(), &data));
  const DWORD error = GetLastError();
  return error == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : error;
}

// An open folder on Windows is its path: the system finds the names inside it without regard
// to case, and the long form of the paths reaches it however deep it lies.
class TWin32Folder final : public TFolder {
 public:
  explicit TWin32Folder(std::string_view path, TFileHandle held = TFileHandle())
      : FPath(IncludeTrailingPathDelimiter(path)), FHeld(std::move(held)) {}

  void List(std::vector<std::string>& folders, std::vector<std::string>& files) const override {
    const DWORD error = ListInto(FPath, folders, files);
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) {  // the latter: nothing there
      ThrowFileError("cannot list the folder", error);
    }
  }
  std::optional<std::string> Find(std::string_view name) const override {
    if (name.empty() || name.find_first_of("\\/") != std::string_view::npos) {
      return std::nullopt;
    }
    // The system finds the entry whatever the case asked for; its search gives the name as
    // the entry holds it, which is what the listing shows. ('*' and '?', and '<', '>' and '"'
    // with them, would be taken as a pattern; no name on Windows holds one.)
    if (name.find_first_of("*?<>\"") == std::string_view::npos) {
      if (const std::optional<std::wstring> wide = SystemPath(FPath + std::string(name))) {
        WIN32_FIND_DATAW data;
        const TFindHandle search(FindFirstFileExW(wide->c_str(), FindExInfoBasic, &data,
                                                  FindExSearchNameMatch, nullptr, 0));
        if (search.IsOpen()) {
          return NarrowToUtf8(data.cFileName);
        }
      }
    }
    // An entry the search cannot reach (a folder whose names may not be listed) but that is
    // there: the name as asked, for the caller's own open to judge.
    const TAttributes attributes = ReadAttributes(FPath + std::string(name));
    if (!attributes.Readable() && MeansMissing(attributes.FError)) {
      return std::nullopt;
    }
    return std::string(name);
  }
  TEntryKind KindOf(std::string_view name) const override {
    const TAttributes attributes = ReadAttributes(FPath + std::string(name));
    if (!attributes.Readable()) {
      return MeansMissing(attributes.FError) ? TEntryKind::ekMissing : TEntryKind::ekUnreadable;
    }
    return attributes.Folder() ? TEntryKind::ekFolder : TEntryKind::ekFile;
  }
  std::unique_ptr<TFileReader> OpenFile(std::string_view name) const override {
    return std::make_unique<TReadOnlyFile>(TOpenFolderRef{-1, FPath}, name);
  }
  std::unique_ptr<TFolder> OpenSubfolder(std::string_view name) const override {
    const std::string path = FPath + std::string(name);
    const std::optional<std::wstring> wide = SystemPath(path);
    if (!wide) {
      ThrowFileError("cannot open the folder", ERROR_INVALID_NAME);
    }
    // The entry itself, not where a reparse point would lead; held open without sharing its
    // deletion, so that it cannot be renamed or replaced while the walk is inside it.
    TFileHandle handle(CreateFileW(wide->c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                   nullptr));
    BY_HANDLE_FILE_INFORMATION information;
    if (handle.Get() == INVALID_HANDLE_VALUE ||
        !GetFileInformationByHandle(handle.Get(), &information)) {
      ThrowFileError("cannot open the folder", GetLastError());
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      return nullptr;
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      ThrowFileError("cannot open the folder", ERROR_DIRECTORY);
    }
    return std::make_unique<TWin32Folder>(path, std::move(handle));
  }
  std::optional<TFileStamp> StampOf(std::string_view name) const override {
    const std::optional<std::wstring> wide = SystemPath(FPath + std::string(name));
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!wide || !GetFileAttributesExW(wide->c_str(), GetFileExInfoStandard, &data)) {
      return std::nullopt;
    }
    return StampFromAttributes(data.nFileSizeHigh, data.nFileSizeLow, data.ftCreationTime,
                               data.ftLastWriteTime);
  }

 private:
  std::string FPath;  // with a trailing separator
  TFileHandle FHeld;  // for a folder opened by OpenSubfolder: keeps it where it is
};

class TSystemFileSystem final : public TFileSystem {
 public:
  std::unique_ptr<TFolder> OpenFolder(std::string_view path) const override {
    const TAttributes attributes = ReadAttributes(path);
    if (!attributes.Readable() && !MeansMissing(attributes.FError)) {
      ThrowFileError("cannot open the folder", attributes.FError);
    }
    if (!attributes.Folder()) {
      return nullptr;
    }
    return std::make_unique<TWin32Folder>(path);
  }
};

}  // namespace

const TFileSystem& SystemFileSystem() {
  static const TSystemFileSystem system;
  return system;
}

std::optional<std::string> ResolvePath(std::string_view path) {
  if (path.empty()) {
    return std::nullopt;
  }
  // The system matches names without regard to case already. An entry whose attributes
  // cannot be read for another reason is left to the caller's own open to judge.
  const TAttributes attributes = ReadAttributes(path);
  if (!attributes.Readable() && MeansMissing(attributes.FError)) {
    return std::nullopt;
  }
  return std::string(path);
}

bool FolderExists(std::string_view path) {
  return ReadAttributes(path).Folder();
}

bool FileExistsByAttributes(std::string_view path) {
  const TAttributes attributes = ReadAttributes(path);
  return attributes.Readable() && !attributes.Folder();
}

bool FileExists(std::string_view path) {
  const TAttributes attributes = ReadAttributes(path);
  if (attributes.Readable()) {
    return !attributes.Folder();
  }
  if (path.empty() || MeansMissing(attributes.FError)) {
    return false;
  }
  // The search reads the folder's entry, which a program holding the file cannot deny.
  const std::optional<std::wstring> wide = SystemPath(path);
  if (!wide) {
    return false;
  }
  WIN32_FIND_DATAW data;
  const TFindHandle search(FindFirstFileW(wide->c_str(), &data));
  return search.IsOpen() && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool ListFolder(std::string_view folder, std::vector<std::string>& folders,
                std::vector<std::string>& files) {
  return ListInto(folder, folders, files) == ERROR_SUCCESS;
}

std::string FolderOfArgument(std::string_view text) {
  const std::string_view trimmed = TrimBlanks(text);
  if (!FileExists(trimmed)) {
    return std::string(trimmed);
  }
  // A file: the folder holding it, with its separator (a known tail such as `bin\` then goes
  // as the folder's normalisation drops it).
  const std::size_t cut = trimmed.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? std::string_view(".")
                                                   : trimmed.substr(0, cut + 1));
}

}  // namespace tarnwick
