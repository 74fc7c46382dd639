#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UText.h"

namespace tarnwick {
namespace {

std::string Utf8(char32_t codePoint) {
  std::string out;
  AppendUtf8(out, codePoint);
  return out;
}

TEST(TextTest, LowerAsciiTouchesOnlyAsciiLetters) {
  EXPECT_EQ(LowerAscii("GameMechanics/UNIT_01.xdb"), "gamemechanics/unit_01.xdb");
  // Cyrillic and Latin-1 letters keep their bytes, including those whose low seven bits
  // look like an ASCII capital.
  EXPECT_EQ(LowerAscii("ДАННЫЕ À \xC1\xFF"), "ДАННЫЕ À \xC1\xFF");
}

TEST(TextTest, IsValidUtf8IsStrict) {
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

// What a console shows of text written in pieces: a sequence split between writes is joined,
// and each maximal ill-formed part becomes one U+FFFD.
TEST(TextTest, Utf8DecoderJoinsSplitSequencesAndReplacesIllFormedParts) {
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

TEST(TextTest, AppendUtf8WritesTheShortestFormAtEachLengthBoundary) {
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

TEST(TextTest, FoldPairsLettersOfEveryCoveredBlock) {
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

TEST(TextTest, FoldLeavesLettersWithoutAPartnerAlone) {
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

TEST(TextTest, FoldKeepsBytesThatAreNotUtf8) {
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

TEST(TextTest, FoldAndUpperAreInversePairingsOfEqualLength) {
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

TEST(TextTest, AppendFoldedCaseAppendsIntoTheCallersBuffer) {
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

TEST(TextTest, EqualsNoCase) {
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

TEST(TextTest, EndsWithNoCaseMatchesWholeCharacters) {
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

TEST(TextTest, CompareForListingSortsByUpperCaseThenRawBytes) {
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

TEST(TextTest, CodePagesDecodeTheirTables) {
  EXPECT_EQ(DecodeCp866("\x8F\xE0\xA8\xA2\xA5\xE2"), "Привет");
  EXPECT_EQ(DecodeCp1251("\xCF\xF0\xE8\xE2\xE5\xF2"), "Привет");
  EXPECT_EQ(DecodeCp866("Data_01.pak"), "Data_01.pak");
  EXPECT_EQ(DecodeCp1251("Data_01.pak"), "Data_01.pak");

  struct TByte {
    unsigned char FByte;
    std::string_view FCp866;
    std::string_view FCp1251;
  };
  const TByte bytes[] = {
      {0x80, "А", "Ђ"}, {0x88, "И", "€"}, {0x98, "Ш", "\uFFFD"}, {0xA1, "б", "Ў"}, {0xA2, "в", "ў"},
      {0xA5, "е", "Ґ"}, {0xA8, "и", "Ё"}, {0xAF, "п", "Ї"},      {0xB0, "░", "°"}, {0xB2, "▓", "І"},
      {0xB4, "┤", "ґ"}, {0xB8, "╕", "ё"}, {0xB9, "╣", "№"},      {0xBF, "┐", "ї"}, {0xC0, "└", "А"},
      {0xC4, "─", "Д"}, {0xDB, "█", "Ы"}, {0xDF, "▀", "Я"},      {0xE0, "р", "а"}, {0xEF, "я", "п"},
      {0xF0, "Ё", "р"}, {0xF1, "ё", "с"}, {0xF2, "Є", "т"},      {0xF4, "Ї", "ф"}, {0xF6, "Ў", "ц"},
      {0xF7, "ў", "ч"}, {0xFC, "№", "ь"}, {0xFF, "\u00A0", "я"},
  };
  for (const TByte& test : bytes) {
    const std::string byte(1, static_cast<char>(test.FByte));
    EXPECT_EQ(DecodeCp866(byte), test.FCp866) << std::hex << int{test.FByte};
    EXPECT_EQ(DecodeCp1251(byte), test.FCp1251) << std::hex << int{test.FByte};
  }

  // Every high byte becomes one valid character, and no two bytes of a page the same one.
  for (const auto decode : {&DecodeCp866, &DecodeCp1251}) {
    std::vector<std::string> seen;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
      const std::string text = decode(std::string(1, static_cast<char>(byte)));
      EXPECT_TRUE(IsValidUtf8(text));
      EXPECT_EQ(std::count(seen.begin(), seen.end(), text), 0) << std::hex << byte;
      seen.push_back(text);
    }
  }
}

}  // namespace
}  // namespace tarnwick
