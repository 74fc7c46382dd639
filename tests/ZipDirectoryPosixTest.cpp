#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "platform/UReadOnlyFile.h"
#include "platform/UZipDirectory.h"
#include "support/UTempFolder.h"

namespace tarnwick {
namespace {

TEST(ZipDirectory, RefusesAFifo) {
  const test::TTempFolder folder;
  // A FIFO without a writer would block an ordinary open for good.
  const std::string fifo = folder.PathOf("pipe.pak");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THROW(TZipDirectory{fifo}, TFileError);
}

// A file just written is in the system's cache: reading it without waiting gives its bytes.
// A range outside the file is refused, not read short.
TEST(ReadOnlyFile, ReadsCachedBytesWithoutWaiting) {
  const test::TTempFolder folder;
  const TReadOnlyFile file(folder.WriteFile("f.bin", "0123456789"));
  std::string read(4, '\0');
  const std::span<unsigned char> room(reinterpret_cast<unsigned char*>(read.data()), read.size());
  ASSERT_TRUE(file.ReadAtIfCached(6, room));
  EXPECT_EQ(read, "6789");
  EXPECT_FALSE(file.ReadAtIfCached(7, room));
  EXPECT_FALSE(file.ReadAtIfCached(~std::uint64_t{0}, room));
}

}  // namespace
}  // namespace tarnwick
