// POSIX side of TReadOnlyFile: open(2) without blocking, pread(2) and mmap(2).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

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

void TFileView::UnmapPages(void* base, std::size_t length) noexcept {
  ::munmap(base, length);
}

std::uint64_t TReadOnlyFile::MapGranularity() {
  return static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

void* TReadOnlyFile::MapPages(std::uint64_t start, std::size_t length) const noexcept {
  void* base = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, static_cast<int>(FHandle),
                      static_cast<off_t>(start));
  return base == MAP_FAILED ? nullptr : base;
}

}  // namespace tarnwick
