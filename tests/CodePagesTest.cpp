// The DOS and Windows Cyrillic code pages, decoded to UTF-8.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UCodePages.h"
#include "platform/UUtf8.h"

namespace tarnwick {
namespace {

TEST(CodePages, DecodeTheirTables) {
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

// Names are cut at their separators before they are decoded: that holds only while every code
// page keeps ASCII as it is and turns no other byte into ASCII.
TEST(CodePages, KeepAsciiAndMakeNoneOfOtherBytes) {
  for (const auto decode : {DecodeCp866, DecodeCp1251}) {
    for (int byte = 0; byte < 256; ++byte) {
      const std::string decoded = decode(std::string(1, static_cast<char>(byte)));
      if (byte < 0x80) {
        EXPECT_EQ(decoded, std::string(1, static_cast<char>(byte))) << byte;
      } else {
        EXPECT_FALSE(decoded.empty()) << byte;
        EXPECT_TRUE(std::none_of(decoded.begin(), decoded.end(), [](char c) {
          return static_cast<unsigned char>(c) < 0x80;
        })) << byte;
      }
    }
  }
}

}  // namespace
}  // namespace tarnwick
