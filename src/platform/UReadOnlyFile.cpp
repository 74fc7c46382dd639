// The parts of TFileBytes, TFileReader and TReadOnlyFile every system shares: allocation,
// range checks and moves. Opening, reading and closing are system calls and live in
// UReadOnlyFilePosix.cpp and UReadOnlyFileWin32.cpp.
#include "platform/UReadOnlyFile.h"

#include <algorithm>
#include <new>
#include <utility>

namespace tarnwick {

TFileBytes::TFileBytes(std::size_t size) {
  if (size == 0) {
    return;
  }
  // Not value-initialised: every byte is read over at once.
  FData.reset(new (std::nothrow) unsigned char[size]);
  if (!FData) {
    throw TFileRefusedError("not enough memory to read the file", /*outOfResources=*/true);
  }
  FSize = size;
}

TFileBytes TFileReader::ReadInParts(std::uint64_t offset, std::size_t size,
                                    const TReadProgress& progress) const {
  if (offset > Size() || size > Size() - offset) {
    throw TFileError("range outside the file");
  }
  TFileBytes bytes(size);
  ReadRestInParts(*this, offset, bytes.Room(), 0, progress);
  return bytes;
}

void ReadRestInParts(const TFileReader& file, std::uint64_t offset, std::span<unsigned char> room,
                     std::size_t ready, const TReadProgress& progress) {
  // A part small enough to stay in the processor's cache while the caller walks it.
  constexpr std::size_t PartSize = std::size_t{256} << 10;
  const std::size_t partSize = progress ? PartSize : room.size();
  for (std::size_t done = ready; done < room.size();) {
    const std::size_t part = std::min(partSize, room.size() - done);
    file.ReadAt(offset + done, room.subspan(done, part));
    done += part;
    if (progress) {
      progress(room.first(done));
    }
  }
}

TReadOnlyFile::TReadOnlyFile(TReadOnlyFile&& other) noexcept
    : FHandle(std::exchange(other.FHandle, -1)),
      FSize(std::exchange(other.FSize, 0)),
      FStamp(other.FStamp) {}

TReadOnlyFile& TReadOnlyFile::operator=(TReadOnlyFile&& other) noexcept {
  if (this != &other) {
    Close();
    FHandle = std::exchange(other.FHandle, -1);
    FSize = std::exchange(other.FSize, 0);
    FStamp = other.FStamp;
  }
  return *this;
}

TReadOnlyFile::~TReadOnlyFile() {
  Close();
}

}  // namespace tarnwick
