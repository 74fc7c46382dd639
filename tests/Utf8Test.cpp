// The UTF-8 codec: what is well-formed, how text written in pieces is decoded, the encoder.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/UUtf8.h"

namespace tarnwick {
namespace {

TEST(Utf8, IsValidUtf8IsStrict) {
  struct TCase {
    std::string_view FText;
    bool FValid;
  };
  const TCase cases[] = {
      {"", true},
      {"plain ascii", true},
      {"Привет, Ёлка", true},
      {"\xE2\x82\xAC", true},       // €
      {"\xF0\x9F\x98\x80", true},   // U+1F600
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\xEF\xBF\xBF", true},       // U+FFFF
      {"\x80", false},              // stray continuation byte
      {"\xC0\x80", false},          // overlong NUL
      {"\xC1\xBF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong three-byte form
      {"\xED\xA0\x80", false},      // surrogate U+D800
      {"\xF0\x80\x80\x80", false},  // overlong four-byte form
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xF5\x80\x80\x80", false},  // lead byte past the range
      {"\xE2\x82", false},          // cut short
      {"abc\xD0", false},           // cut short at the end
      {"\xD0\x41", false},          // lead byte followed by ASCII
      {"\xFF", false},
  };
  for (const TCase& test : cases) {
    EXPECT_EQ(IsValidUtf8(test.FText), test.FValid) << testing::PrintToString(test.FText);
  }
}

// ASCII is passed over eight bytes at a time: the answer must not change with where in a
// long text the sequence lies.
TEST(Utf8, IsValidUtf8JudgesASequenceWhereverItLies) {
  const struct {
    std::string_view FText;
    bool FValid;
  } cases[] = {
      {"\xD0\x98", true},  {"\xF0\x9F\x98\x80", true}, {"\x80", false},
      {"\xE2\x82", false}, {"\xED\xA0\x80", false},    {"\xFF", false},
  };
  for (const auto& test : cases) {
    for (std::size_t before = 0; before < 20; ++before) {
      for (const std::size_t after : {0, 1, 7, 8, 9}) {
        const std::string text =
            std::string(before, 'a') + std::string(test.FText) + std::string(after, 'z');
        EXPECT_EQ(IsValidUtf8(text), test.FValid) << testing::PrintToString(text);
      }
    }
  }
}

// What a console shows of text written in pieces: a sequence split between writes is joined,
// and each maximal ill-formed part becomes one U+FFFD.
TEST(Utf8, Utf8DecoderJoinsSplitSequencesAndReplacesIllFormedParts) {
  struct TCase {
    std::vector<std::string_view> FPieces;
    std::u16string FExpected;
  };
  const TCase cases[] = {
      {{"Игра\n"}, u"Игра\n"},
      {{"\xD0", "\x98", "гра"}, u"Игра"},
      {{"", "\xE2\x82", "", "\xAC!"}, u"€!"},
      {{"\xF0", "\x9F\x98", "\x80"}, u"\U0001F600"},
      {{"a\xFF"
        "b",
        "\x80"},
       u"a\uFFFDb\uFFFD"},
      {{"\xD0", "x"}, u"\uFFFDx"},                          // the next piece does not complete it
      {{"\xE2\x82x"}, u"\uFFFDx"},                          // one replacement for the two bytes
      {{"\xC0\x80"}, u"\uFFFD\uFFFD"},                      // overlong
      {{"\xED\xA0\x80"}, u"\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {{"\xF4\x90\x80\x80"}, u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {{"ok\xF0\x9F\x98"}, u"ok\uFFFD"},                    // cut off at the end
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(testing::PrintToString(test.FPieces));
    TUtf8Decoder decoder;
    std::u16string out;
    for (const std::string_view piece : test.FPieces) {
      decoder.Decode(piece, out);
    }
    decoder.Finish(out);
    EXPECT_EQ(out, test.FExpected);
  }
}

TEST(Utf8, AppendUtf8WritesTheShortestFormAtEachLengthBoundary) {
  struct TCase {
    char32_t FCodePoint;
    std::string_view FBytes;
  };
  const TCase cases[] = {
      {0x00, std::string_view("\0", 1)},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFD, "\xEF\xBF\xBD"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const TCase& test : cases) {
    std::string out = "x";  // appended, never replaced
    AppendUtf8(out, test.FCodePoint);
    EXPECT_EQ(out.substr(0, 1), "x");
    EXPECT_EQ(out.substr(1), test.FBytes) << std::hex << unsigned{test.FCodePoint};
  }
}

}  // namespace
}  // namespace tarnwick
