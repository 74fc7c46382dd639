// POSIX side of TReadOnlyFile: open(2) without blocking, pread(2) and mmap(2).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "platform/UFileSystem.h"
#include "platform/UReadOnlyFile.h"

namespace tarnwick {

namespace {

[[noreturn]] void Fail(const std::string& what, std::string_view path, int error) {
  throw TFileError(what + " " + std::string(path) + ": " + std::strerror(error));
}

int OpenForReading(const std::string& path) {
  // O_NONBLOCK: opening a FIFO without a writer (or a device) must not hang the check; the
  // file type is tested right after. It changes nothing for reads of a regular file.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  return fd;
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
    ::munmap(FMapBase, FMapSize);
  }
  FMapBase = nullptr;
  FMapSize = 0;
  FCopy.reset();
  FData = nullptr;
  FSize = 0;
}

TReadOnlyFile::TReadOnlyFile(std::string_view path) {
  std::string text(path);
  int fd = text.empty() ? -1 : OpenForReading(text);
  if (fd < 0 && !text.empty() && (errno == ENOENT || errno == ENOTDIR)) {
    // Not there as written: the game's files are named without regard to letter case.
    const std::optional<std::string> onDisk = ResolvePath(text);
    if (onDisk && *onDisk != text) {
      fd = OpenForReading(*onDisk);
    } else {
      errno = ENOENT;
    }
  }
  if (fd < 0) {
    Fail("cannot open", path, text.empty() ? ENOENT : errno);
  }
  FHandle = fd;

  struct stat info;
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    Close();
    Fail("cannot read the attributes of", path, error);
  }
  if (!S_ISREG(info.st_mode)) {
    Close();
    throw TFileError("not a regular file: " + std::string(path));
  }
  FSize = static_cast<std::uint64_t>(info.st_size);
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
  if (FHandle >= 0) {
    // Not retried on EINTR: the descriptor is released either way on Linux.
    ::close(static_cast<int>(FHandle));
  }
  FHandle = -1;
}

void TReadOnlyFile::ReadAt(std::uint64_t offset, std::span<unsigned char> buffer) const {
  // The file cannot be longer than off_t can say; checked so the casts below stay exact.
  constexpr auto maxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  if (offset > maxOffset || buffer.size() > maxOffset - offset) {
    throw TFileError("read past the end of the file");
  }
  std::size_t done = 0;
  while (done < buffer.size()) {
    // Linux moves at most about 2 GiB per call; larger requests simply loop.
    const ssize_t got = ::pread(static_cast<int>(FHandle), buffer.data() + done,
                                buffer.size() - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw TFileError(std::string("cannot read the file: ") + std::strerror(errno));
    }
    if (got == 0) {
      throw TFileError("read past the end of the file");
    }
    done += static_cast<std::size_t>(got);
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
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::uint64_t start = offset - offset % page;
    const auto lead = static_cast<std::size_t>(offset - start);
    if (size <= std::numeric_limits<std::size_t>::max() - lead) {
      void* base = ::mmap(nullptr, size + lead, PROT_READ, MAP_PRIVATE, static_cast<int>(FHandle),
                          static_cast<off_t>(start));
      if (base != MAP_FAILED) {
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
