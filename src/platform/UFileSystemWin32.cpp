// The file system on Windows: the system itself finds names without regard to letter case
// and returns folder entries in its own order, so paths are used as formed and listings are
// kept as the system returns them. Paths cross into the system's wide calls as UTF-16.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <climits>
#include <cstddef>

#include "platform/UFileSystem.h"

namespace tarnwick {

namespace {

// `text` as UTF-16; nullopt when it is not valid UTF-8 or too long for the system's calls
// (such a path names nothing on this system).
std::optional<std::wstring> ToWide(std::string_view text) {
  if (text.empty()) {
    return std::wstring();
  }
  if (text.size() > static_cast<std::size_t>(INT_MAX)) {
    return std::nullopt;
  }
  const int size = static_cast<int>(text.size());
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) {
    return std::nullopt;
  }
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length) !=
      length) {
    return std::nullopt;
  }
  return wide;
}

// A name from the system as UTF-8. A lone surrogate (possible in NTFS names) becomes U+FFFD.
std::string ToUtf8(std::wstring_view wide) {
  if (wide.empty() || wide.size() > static_cast<std::size_t>(INT_MAX)) {
    return {};
  }
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) {
    return {};
  }
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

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
  const std::optional<std::wstring> wide = ToWide(path);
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

}  // namespace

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
  const std::optional<std::wstring> wide = ToWide(path);
  if (!wide) {
    return false;
  }
  WIN32_FIND_DATAW data;
  const TFindHandle search(FindFirstFileW(wide->c_str(), &data));
  return search.IsOpen() && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool ListFolder(std::string_view folder, std::vector<std::string>& folders,
                std::vector<std::string>& files) {
  if (folder.empty()) {
    return false;  // the empty text names no folder (not the root of the current drive)
  }
  const std::optional<std::wstring> pattern = ToWide(IncludeTrailingPathDelimiter(folder) + "*");
  if (!pattern) {
    return false;
  }
  WIN32_FIND_DATAW data;
  const TFindHandle search(FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &data,
                                            FindExSearchNameMatch, nullptr,
                                            FIND_FIRST_EX_LARGE_FETCH));
  if (!search.IsOpen()) {
    return false;
  }
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") {
      continue;
    }
    // Links to folders carry the folder attribute themselves.
    const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    (isFolder ? folders : files).push_back(ToUtf8(name));
  } while (FindNextFileW(search.Get(), &data));
  return GetLastError() == ERROR_NO_MORE_FILES;
}

}  // namespace tarnwick
