// The system's reasons as a player reads them: its own words, on one line, never a number
// alone.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/UFileSystem.h"
#include "platform/USystemError.h"

namespace tarnwick {
namespace {

TEST(SystemError, TheSystemsOwnWordsOnOneLine) {
  constexpr bool Windows = PathDelimiter == '\\';
  // Access denied, not found, a file held open elsewhere (an I/O error where Windows has no
  // such thing).
  const unsigned long codes[] = {Windows ? 5UL : EACCES, Windows ? 2UL : ENOENT,
                                 Windows ? 32UL : EIO};
  for (const unsigned long code : codes) {
    const std::string text = SystemErrorText(code);
    SCOPED_TRACE(text);
    EXPECT_NE(text.find_first_not_of("0123456789 "), std::string::npos);
    EXPECT_EQ(text.find("system error"), std::string::npos);
    EXPECT_EQ(text.find_first_of("\r\n\t"), std::string::npos);
    EXPECT_FALSE(text.ends_with('.'));
    EXPECT_FALSE(text.ends_with(' '));
    EXPECT_NE(text, "error " + std::to_string(code));  // the system has words for these
  }
}

}  // namespace
}  // namespace tarnwick
