// The case fold that every comparison ignoring letter case uses, and the listing order.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UCaseFold.h"
#include "platform/UUtf8.h"

namespace tarnwick {
namespace {

std::string Utf8(char32_t codePoint) {
  std::string out;
  AppendUtf8(out, codePoint);
  return out;
}

TEST(CaseFold, LowerAsciiTouchesOnlyAsciiLetters) {
  EXPECT_EQ(LowerAscii("GameMechanics/UNIT_01.xdb"), "gamemechanics/unit_01.xdb");
  // Cyrillic and Latin-1 letters keep their bytes, including those whose low seven bits
  // look like an ASCII capital.
  EXPECT_EQ(LowerAscii("ДАННЫЕ À \xC1\xFF"), "ДАННЫЕ À \xC1\xFF");
}

TEST(CaseFold, FoldPairsLettersOfEveryCoveredBlock) {
  struct TPair {
    std::string_view FUpper;
    std::string_view FLower;
  };
  const TPair pairs[] = {
      {"A", "a"}, {"Z", "z"},                                      // ASCII
      {"À", "à"}, {"Ö", "ö"}, {"Ø", "ø"}, {"Þ", "þ"}, {"Ÿ", "ÿ"},  // Latin-1, Ÿ from Ext-A
      {"Ā", "ā"}, {"Į", "į"}, {"Ĳ", "ĳ"}, {"Ķ", "ķ"}, {"Ĺ", "ĺ"},  // Latin Extended-A
      {"Ň", "ň"}, {"Ŋ", "ŋ"}, {"Ŷ", "ŷ"}, {"Ź", "ź"}, {"Ž", "ž"},  //
      {"Ё", "ё"}, {"Ђ", "ђ"}, {"Є", "є"}, {"І", "і"}, {"Ї", "ї"},  // Cyrillic of Windows-1251
      {"Ў", "ў"}, {"Џ", "џ"}, {"А", "а"}, {"Я", "я"}, {"Ґ", "ґ"},  //
      {"Ѡ", "ѡ"}, {"Ҁ", "ҁ"}, {"Ҋ", "ҋ"}, {"Ҿ", "ҿ"},              // the rest of U+0400-U+04FF
      {"Ӏ", "ӏ"}, {"Ӂ", "ӂ"}, {"Ӎ", "ӎ"}, {"Ӑ", "ӑ"}, {"Ӿ", "ӿ"},  //
  };
  for (const TPair& pair : pairs) {
    SCOPED_TRACE(std::string(pair.FUpper));
    EXPECT_EQ(FoldCase(pair.FUpper), pair.FLower);
    EXPECT_EQ(FoldCase(pair.FLower), pair.FLower);
    EXPECT_TRUE(EqualsNoCase(pair.FUpper, pair.FLower));
  }
  EXPECT_EQ(FoldCase("UserMODs/ДАННЫЕ/Ёлка.PAK"), "usermods/данные/ёлка.pak");
}

TEST(CaseFold, FoldLeavesLettersWithoutAPartnerAlone) {
  // × and ÷ sit among the Latin-1 letters; İ ı ĸ ŉ ſ have no partner in this fold, so no
  // accented or special letter ever equals plain ASCII; Greek, ß and the rest are not covered.
  for (const std::string_view text : {"×", "÷", "ß", "µ", "İ", "ı", "ĸ", "ŉ", "ſ", "Ω", "ǅ", "€",
                                      "Ａ", "\xF0\x9F\x98\x80", "0-9_.~"}) {
    EXPECT_EQ(FoldCase(text), text) << text;
  }
  EXPECT_FALSE(EqualsNoCase("ſ", "s"));
  EXPECT_FALSE(EqualsNoCase("İ", "i"));
  EXPECT_FALSE(EqualsNoCase("ı", "I"));
}

TEST(CaseFold, FoldKeepsBytesThatAreNotUtf8) {
  struct TCase {
    std::string_view FText;
    std::string_view FFolded;
  };
  const TCase cases[] = {
      {"A\xFF"
       "B",
       "a\xFF"
       "b"},
      {"\xD0"
       "A",
       "\xD0"
       "a"},                             // a lead byte followed by ASCII
      {"\xC0\x80", "\xC0\x80"},          // an overlong form is no letter
      {"\xE0Ä", "\xE0ä"},                // a stray lead byte before a real letter
      {"Caf\xC9.PAK", "caf\xC9.pak"},    // a Latin-1 name on disk: É is left as a byte
      {"\xD0\x9F\xD0", "\xD0\xBF\xD0"},  // П, then a sequence cut short
  };
  for (const TCase& test : cases) {
    EXPECT_EQ(FoldCase(test.FText), test.FFolded) << testing::PrintToString(test.FText);
  }
}

TEST(CaseFold, FoldAndUpperAreInversePairingsOfEqualLength) {
  // Every code point of the covered blocks and beyond: the two directions must agree on
  // which letters pair, and a letter's partner must have a UTF-8 form of the same length
  // (the fold works in place and EqualsNoCase relies on equal lengths).
  int pairs = 0;
  for (char32_t c = 0; c < 0x800; ++c) {
    const char32_t lower = FoldCodePoint(c);
    const char32_t upper = UpperCodePoint(c);
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(c));
    EXPECT_EQ(FoldCodePoint(lower), lower);
    EXPECT_EQ(UpperCodePoint(upper), upper);
    EXPECT_EQ(FoldCodePoint(upper), lower);
    EXPECT_EQ(UpperCodePoint(lower), upper);
    EXPECT_EQ(Utf8(lower).size(), Utf8(c).size());
    EXPECT_EQ(Utf8(upper).size(), Utf8(c).size());
    EXPECT_EQ(FoldCase(Utf8(c)), Utf8(lower));
    if (lower != c) {
      ++pairs;
    }
  }
  // Capitals: 26 ASCII, 30 Latin-1, 62 Latin Extended-A (Ÿ included), and Cyrillic:
  // 48 in U+0400-U+042F, 17 in U+0460-U+0481, 27 in U+048A-U+04BF, 8 in U+04C0-U+04CE,
  // 24 in U+04D0-U+04FF.
  EXPECT_EQ(pairs, 26 + 30 + 62 + 48 + 17 + 27 + 8 + 24);
  for (char32_t c = 0x800; c < 0x110000; c += 0x101) {
    EXPECT_EQ(FoldCodePoint(c), c);
    EXPECT_EQ(UpperCodePoint(c), c);
  }
}

TEST(CaseFold, AppendFoldedCaseAppendsIntoTheCallersBuffer) {
  std::string buffer = "key:";
  AppendFoldedCase(buffer, "DATA.Pak");
  EXPECT_EQ(buffer, "key:data.pak");

  // A reused buffer with room is written in place.
  buffer.reserve(64);
  const char* storage = buffer.data();
  buffer.clear();
  AppendFoldedCase(buffer, "GameMechanics/ЁЛКА");
  EXPECT_EQ(buffer, "gamemechanics/ёлка");
  EXPECT_EQ(buffer.data(), storage);
}

TEST(CaseFold, EqualsNoCase) {
  struct TCase {
    std::string_view FA;
    std::string_view FB;
    bool FEqual;
  };
  const TCase cases[] = {
      {"", "", true},
      {"GameMechanics", "gAMEmECHANICS", true},
      {"ДАННЫЕ", "данные", true},
      {"Ёлка", "ёЛКА", true},
      {"Maps", "Map", false},
      {"Maps", "Mapz", false},
      {"е", "ё", false},        // different letters of one script
      {"\xFF", "\xFF", true},   // bytes that are not UTF-8 equal only themselves
      {"\xFF", "\xFE", false},  //
      {"\xC3"
       "a",
       "\xC3\xA0", false},           // a stray byte and a letter never match
      {"Caf\xC9", "CAF\xC9", true},  // ASCII around such a byte still folds
  };
  for (const TCase& test : cases) {
    EXPECT_EQ(EqualsNoCase(test.FA, test.FB), test.FEqual)
        << testing::PrintToString(test.FA) << " vs " << testing::PrintToString(test.FB);
    EXPECT_EQ(EqualsNoCase(test.FB, test.FA), test.FEqual);
    EXPECT_EQ(FoldCase(test.FA) == FoldCase(test.FB), test.FEqual);
  }
}

TEST(CaseFold, EndsWithNoCaseMatchesWholeCharacters) {
  struct TCase {
    std::string_view FText;
    std::string_view FTail;
    bool FEnds;
  };
  const TCase cases[] = {
      {"/games/Torvane/DATA/Data.PAK", "/data/data.pak", true},
      {"Mod.VXU", ".vxu", true},
      {"ФАЙЛ.PAK", "йл.pak", true},
      {"anything", "", true},
      {"pak", ".pak", false},
      {"data.pak.bak", ".pak", false},
      {"ф", "\x84", false},                     // the last byte of ф (D1 84) is no character
      {"Ф", "\xA4", false},                     // nor is that of Ф (D0 A4)
      {"\x80\x84", "\x84", true},               // a stray continuation byte is one of its own
      {"x\xD0\x84", "\x84", false},             // Є's last byte
      {"\xF0\x9F\x98\x80", "\x98\x80", false},  // the end of a four-byte sequence
  };
  for (const TCase& test : cases) {
    EXPECT_EQ(EndsWithNoCase(test.FText, test.FTail), test.FEnds)
        << testing::PrintToString(test.FText) << " / " << testing::PrintToString(test.FTail);
  }
}

TEST(CaseFold, CompareForListingSortsByUpperCaseThenRawBytes) {
  // The expected order, each name strictly before the next.
  const std::vector<std::string> expected = {
      "",
      "ABC",  // ties between case variants go by raw bytes: 'B' < 'b'
      "AbC",  //
      "abc",  //
      "alpha",
      "Zeta",              //
      "zz",                //
      "_under",            // '_' (0x5F) after 'Z' (0x5A): compared on the upper-case side
      "~",                 //
      "\xC3",              // a stray byte compares as its own value, 0xC3 ...
      "Ã",                 // ... like U+00C3, the tie going to raw bytes
      "\xFF",              // stray 0xFF, below U+0100
      "Ā",                 //
      "ÿ",                 // upper-cased to Ÿ (U+0178), so after Ā, not before it
      "Ÿ",                 //
      "Ёлка",              // Ё (U+0401) before А (U+0410) ...
      "ёлка",              //
      "Альфа",             // ... and so is ё, whose bytes (D1 91) are above а (D0 B0)
      "альфа",             //
      "Яблоко",            //
      "\xF0\x9F\x98\x80",  // a character beyond U+FFFF comes as a surrogate pair ...
      "Ａ",                // ... and so before U+FF21, as NTFS orders UTF-16
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(CompareForListing(expected[i], expected[i]), 0) << i;
    for (std::size_t j = i + 1; j < expected.size(); ++j) {
      EXPECT_LT(CompareForListing(expected[i], expected[j]), 0)
          << testing::PrintToString(expected[i]) << " vs " << testing::PrintToString(expected[j]);
      EXPECT_GT(CompareForListing(expected[j], expected[i]), 0);
    }
  }
  std::vector<std::string> shuffled = expected;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  std::sort(shuffled.begin(), shuffled.end(),
            [](const std::string& a, const std::string& b) { return CompareForListing(a, b) < 0; });
  EXPECT_EQ(shuffled, expected);
}

}  // namespace
}  // namespace tarnwick
