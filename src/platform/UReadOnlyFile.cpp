// The parts of TFileBytes, TFileReader and TReadOnlyFile every system shares: allocation,
// range checks and moves. Opening, reading and closing are system calls and live in
// UReadOnlyFilePosix.cpp and UReadOnlyFileWin32.cpp.
#include "platform/UReadOnlyFile.h"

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
    throw TFileError("not enough memory to read the file");
  }
  FSize = size;
}

TFileBytes TFileReader::Read(std::uint64_t offset, std::size_t size) const {
  const std::uint64_t fileSize = Size();
  if (offset > fileSize || size > fileSize - offset) {
    throw TFileError("range outside the file");
  }
  TFileBytes bytes(size);
  if (size != 0) {
    ReadAt(offset, bytes.Room());
  }
  return bytes;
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
