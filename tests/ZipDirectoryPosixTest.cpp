#include <sys/stat.h>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tarnwick
