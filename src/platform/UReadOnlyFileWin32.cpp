// Win32 side of TReadOnlyFile: CreateFileW sharing reading, writing and deletion with other
// programs, and ReadFile at an offset. Names inside an open folder are opened by the
// folder's path: the system finds them without regard to case itself. Paths reach the
// system in their long form (see UWin32Path), so depth is no limit. The system cannot say
// whether bytes are in its cache without reading them: a read that came back quickly is
// taken as served from it.
#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <string>

#include "platform/UFileSystem.h"
#include "platform/UReadOnlyFile.h"
#include "platform/UWin32FileError.h"
#include "platform/UWin32FileStamp.h"
#include "platform/UWin32Path.h"
#include "platform/UWin32Text.h"

namespace tarnwick {

namespace {

HANDLE AsHandle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

HANDLE OpenForReading(const std::string& path) {
  // The empty text names no file (not the current folder).
  const std::optional<std::wstring> wide = SystemPath(path);
  if (!wide) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // Shared as widely as possible: the game or another tool may hold the file open. A folder
  // fails here (no FILE_FLAG_BACKUP_SEMANTICS); pipes and devices are refused by type below.
  return CreateFileW(wide->c_str(), GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

TProcessLimits ProcessLimits() {
  // Handles run out with memory, not with a count, and a job's limits are not ours to guess;
  // a thread's stack reserves 1 MiB unless the program says otherwise.
  constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
  return {none, none, std::size_t{1} << 20};
}

TReadOnlyFile::TReadOnlyFile(TOpenFolderRef folder, std::string_view name)
    : TReadOnlyFile(IncludeTrailingPathDelimiter(folder.Path) + std::string(name)) {}

TReadOnlyFile::TReadOnlyFile(std::string_view path) {
  const std::string text(path);
  // The kind is read first: only files are opened (opening a device can have side effects).
  if (const std::optional<std::wstring> wide = SystemPath(text)) {
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
      throw TNotRegularFileError();
    }
  }
  HANDLE handle = OpenForReading(text);
  DWORD error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  if (handle == INVALID_HANDLE_VALUE &&
      (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) {
    const std::optional<std::string> onDisk = ResolvePath(text);
    if (onDisk && *onDisk != text) {
      handle = OpenForReading(*onDisk);
      error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    }
  }
  if (handle == INVALID_HANDLE_VALUE) {
    ThrowFileError("cannot open", error);  // without the path: the caller knows it
  }
  FHandle = reinterpret_cast<std::intptr_t>(handle);

  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    Close();
    throw TNotRegularFileError();
  }
  FSize = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  FStamp = StampFromAttributes(info.nFileSizeHigh, info.nFileSizeLow, info.ftCreationTime,
                               info.ftLastWriteTime);
}

void TReadOnlyFile::Close() noexcept {
  if (FHandle != -1) {
    CloseHandle(AsHandle(FHandle));
  }
  FHandle = -1;
}

void TReadOnlyFile::ReadAt(std::uint64_t offset, std::span<unsigned char> buffer) const {
  if (buffer.size() > ~std::uint64_t{0} - offset) {
    throw TFileError("read past the end of the file");
  }
  std::size_t done = 0;
  while (done < buffer.size()) {
    // ReadFile takes a 32-bit count; the offset goes in the OVERLAPPED structure, which a
    // handle opened for synchronous reading honours without moving anything shared.
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - done, 1u << 30));
    const std::uint64_t at = offset + done;
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    if (!ReadFile(AsHandle(FHandle), buffer.data() + done, chunk, &got, &position)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) {
        throw TFileError("read past the end of the file");
      }
      ThrowFileError("cannot read", error);
    }
    if (got == 0) {
      // The file is shorter than it was when opened.
      throw TFileError("the file ends before the data it should hold");
    }
    done += got;
  }
}

bool TReadOnlyFile::ReadAtIfCached(std::uint64_t offset, std::span<unsigned char> buffer) const {
  // From the cache a small read takes microseconds; a disk's or network share's answer takes
  // a millisecond or more, and only then do reads side by side gain anything. A slow read
  // says no, so the read-ahead starts (and reads those bytes again, now quickly).
  constexpr std::chrono::microseconds CachedReadLimit{1000};
  if (offset > FSize || buffer.size() > FSize - offset) {
    return false;
  }
  const auto started = std::chrono::steady_clock::now();
  try {
    ReadAt(offset, buffer);
  } catch (const TFileError&) {
    return false;
  }
  return std::chrono::steady_clock::now() - started < CachedReadLimit;
}

}  // namespace tarnwick
