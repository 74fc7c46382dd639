// The parts of TFileView and TReadOnlyFile every system shares: moves, range checks and the
// choice between a mapping and a copy. Opening, reading, mapping and closing are system calls
// and live in UReadOnlyFilePosix.cpp and UReadOnlyFileWin32.cpp.
#include "platform/UReadOnlyFile.h"

#include <limits>
#include <new>
#include <utility>

namespace tarnwick {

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
    UnmapPages(FMapBase, FMapSize);
  }
  FMapBase = nullptr;
  FMapSize = 0;
  FCopy.reset();
  FData = nullptr;
  FSize = 0;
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

TFileView TReadOnlyFile::Map(std::uint64_t offset, std::size_t size) const {
  if (offset > FSize || size > FSize - offset) {
    throw TFileError("range outside the file");
  }
  TFileView view;
  if (size == 0) {
    return view;
  }
  if (size >= MapThreshold) {
    const std::uint64_t granularity = MapGranularity();
    const std::uint64_t start = offset - offset % granularity;
    const auto lead = static_cast<std::size_t>(offset - start);
    if (size <= std::numeric_limits<std::size_t>::max() - lead) {
      if (void* base = MapPages(start, size + lead)) {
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
