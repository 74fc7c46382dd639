// What a console program writes to a terminal: names with control characters in them, made
// visible so that none can split a report line or act on the screen.

#include <gtest/gtest.h>

#include <string_view>

#include "platform/UConsole.h"

namespace tarnwick {
namespace {

TEST(Console, EscapingMakesEveryControlVisibleAndKeepsTheRest) {
  struct TCase {
    std::string_view FText;
    std::string_view FShown;
  };
  const TCase cases[] = {
      {"", ""},
      {"Ёлка € caf\xC3\xA9 \xF0\x9F\x98\x80", "Ёлка € caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"a\tb\nc\rd\x1B[2Ke\x7F", "a\\tb\\nc\\rd\\e[2Ke\\x7f"},
      {std::string_view("\0\x01\x1F", 3), "\\x00\\x01\\x1f"},
      {"\xC2\x85\xC2\x9B", "\\xc2\\x85\\xc2\\x9b"},  // C1 controls, both bytes shown
      {"\xC2\xA0", "\xC2\xA0"},                      // the no-break space is no control
      {"\x80\x9B", "\\x80\\x9b"},  // stray bytes a terminal could take for C1 controls
      {"\xA0\xE9t\xE9\xFF", "\xA0\xE9t\xE9\xFF"},  // other stray bytes are kept
      {"\xC0\x80", "\xC0\\x80"},                   // an overlong form is two stray bytes
      {"ok\xE2\x82", "ok\xE2\\x82"},               // cut short at the end
  };
  for (const TCase& test : cases) {
    EXPECT_EQ(EscapeControlCharacters(test.FText), test.FShown)
        << testing::PrintToString(test.FText);
  }
}

}  // namespace
}  // namespace tarnwick
