// Win32 side of TReadOnlyFile: CreateFileW sharing reading, writing and deletion with other
// programs, ReadFile at an offset, and views of a file mapping.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <climits>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "platform/UFileSystem.h"
#include "platform/UReadOnlyFile.h"

namespace tarnwick {

namespace {

HANDLE AsHandle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

[[noreturn]] void Fail(const std::string& what, std::string_view path, DWORD error) {
  throw TFileError(what + " " + std::string(path) + ": system error " + std::to_string(error));
}

// The path in UTF-16; nullopt when it is not valid UTF-8 (no such file can exist).
std::optional<std::wstring> Widen(const std::string& path) {
  if (path.empty() || path.size() > static_cast<std::size_t>(INT_MAX)) {
    return std::nullopt;
  }
  const int size = static_cast<int>(path.size());
  const int wideSize =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
  if (wideSize <= 0) {
    return std::nullopt;
  }
  std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, wide.data(), wideSize);
  return wide;
}

HANDLE OpenForReading(const std::string& path) {
  const std::optional<std::wstring> wide = Widen(path);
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

TFileView::TFileView(TFileView&& other) noexcept
    : FData(std::exchange(other.FData, nullptr)),
      FSize(std::exchange(other.FSize, 0)),
      FMapBase(std::exchange(other.FMapBase, nullptr)),
      FMapSize(std::exchange(other.FMapSize, 0)),
      FCopy(std::move(other.FCopy)) {}

TFileView& TFileView::operator=(TFileView&& other) noexcept {
  if (this != &other) {
    Release();
    FData = std::exchange(other.FData, nullptr);
    FSize = std::exchange(other.FSize, 0);
    FMapBase = std::exchange(other.FMapBase, nullptr);
    FMapSize = std::exchange(other.FMapSize, 0);
    FCopy = std::move(other.FCopy);
  }
  return *this;
}

TFileView::~TFileView() {
  Release();
}

void TFileView::Release() noexcept {
  if (FMapBase != nullptr) {
    UnmapViewOfFile(FMapBase);
  }
  FMapBase = nullptr;
  FMapSize = 0;
  FCopy.reset();
  FData = nullptr;
  FSize = 0;
}

TReadOnlyFile::TReadOnlyFile(std::string_view path) {
  const std::string text(path);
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
    Fail("cannot open", path, error);
  }
  FHandle = reinterpret_cast<std::intptr_t>(handle);

  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    Close();
    throw TFileError("not a regular file: " + text);
  }
  FSize = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

TReadOnlyFile::TReadOnlyFile(TReadOnlyFile&& other) noexcept
    : FHandle(std::exchange(other.FHandle, -1)), FSize(std::exchange(other.FSize, 0)) {}

TReadOnlyFile& TReadOnlyFile::operator=(TReadOnlyFile&& other) noexcept {
  if (this != &other) {
    Close();
    FHandle = std::exchange(other.FHandle, -1);
    FSize = std::exchange(other.FSize, 0);
  }
  return *this;
}

TReadOnlyFile::~TReadOnlyFile() {
  Close();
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
      throw TFileError("cannot read the file: system error " + std::to_string(error));
    }
    if (got == 0) {
      throw TFileError("read past the end of the file");
    }
    done += got;
  }
}

TFileView TReadOnlyFile::Map(std::uint64_t offset, std::size_t size) const {
  if (offset > FSize || size > FSize - offset) {
    throw TFileError("range outside the file");
  }
  TFileView view;
  if (size == 0) {
    return view;
  }
  if (size >= MapThreshold) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const std::uint64_t granularity = system.dwAllocationGranularity;
    const std::uint64_t start = offset - offset % granularity;
    const auto lead = static_cast<std::size_t>(offset - start);
    HANDLE mapping = CreateFileMappingW(AsHandle(FHandle), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping != nullptr) {
      void* base = MapViewOfFile(mapping, FILE_MAP_READ, static_cast<DWORD>(start >> 32),
                                 static_cast<DWORD>(start & 0xFFFFFFFFu), size + lead);
      // The view keeps the mapping alive by itself.
      CloseHandle(mapping);
      if (base != nullptr) {
        view.FMapBase = base;
        view.FMapSize = size + lead;
        view.FData = static_cast<const unsigned char*>(base) + lead;
        view.FSize = size;
        return view;
      }
    }
    // Some files cannot be mapped: read a copy instead.
  }
  view.FCopy.reset(new (std::nothrow) unsigned char[size]);
  if (!view.FCopy) {
    throw TFileError("not enough memory to read the file");
  }
  ReadAt(offset, {view.FCopy.get(), size});
  view.FData = view.FCopy.get();
  view.FSize = size;
  return view;
}

}  // namespace tarnwick
