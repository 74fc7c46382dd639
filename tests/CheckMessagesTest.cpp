// The console check's own words: every message in both languages, with the same blanks to
// fill, and the language chosen from the environment as the C library's messages choose it.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "cli/UCheckMessages.h"

namespace tarnwick {
namespace {

// The `%N` a text leaves to be filled in.
std::multiset<char> Blanks(std::string_view text) {
  std::multiset<char> blanks;
  for (std::size_t at = text.find('%'); at != std::string_view::npos && at + 1 < text.size();
       at = text.find('%', at + 1)) {
    blanks.insert(text[at + 1]);
  }
  return blanks;
}

bool HasCyrillic(std::string_view text) {
  // Cyrillic letters are U+0400-U+04FF: lead bytes 0xD0-0xD3 in UTF-8.
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0xD0 && byte <= 0xD3) {
      return true;
    }
  }
  return false;
}

TEST(CheckMessages, EveryMessageIsInBothLanguagesWithTheSameBlanks) {
  const auto table = MessageTable();
  ASSERT_EQ(table.size(), static_cast<std::size_t>(TMessage::msPressAnyKey) + 1);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const TMessageTexts& texts = table[i];
    SCOPED_TRACE(texts.English);
    EXPECT_EQ(static_cast<std::size_t>(texts.Message), i);  // the table is in TMessage's order
    EXPECT_FALSE(texts.English.empty());
    EXPECT_FALSE(HasCyrillic(texts.English));
    EXPECT_TRUE(HasCyrillic(texts.Russian)) << texts.Russian;
    EXPECT_EQ(Blanks(texts.English), Blanks(texts.Russian));
    // A text ends with a line break only where it is lines of its own (the help).
    EXPECT_EQ(texts.English.ends_with('\n'), texts.Russian.ends_with('\n'));
  }
}

TEST(CheckMessages, SayFillsTheBlanksInTheLanguageAsked) {
  EXPECT_EQ(Say(TUserLanguage::ulEnglish, TMessage::msCannotCheck, {"C:\\Games", "no such folder"}),
            "cannot check 'C:\\Games': no such folder");
  EXPECT_EQ(Say(TUserLanguage::ulRussian, TMessage::msCannotCheck, {"C:\\Games", "%1 100%"}),
            "нельзя проверить «C:\\Games»: %1 100%");  // what is filled in is not filled again
  EXPECT_EQ(Say(TUserLanguage::ulRussian, TMessage::msNoSuchFolder), "такой папки нет");
}

TEST(UserLanguage, TheFirstVariableSetDecides) {
  struct TCase {
    std::string_view FAll, FMessages, FLang;
    TUserLanguage FLanguage;
  };
  using enum TUserLanguage;
  const TCase cases[] = {
      {"", "", "", ulEnglish},  // none set: the C locale's English
      {"", "", "ru_RU.UTF-8", ulRussian},
      {"", "", "ru", ulRussian},
      {"", "", "ru_UA@latin", ulRussian},
      {"", "", "ru.KOI8-R", ulRussian},
      {"", "en_US.UTF-8", "ru_RU.UTF-8", ulEnglish},   // LC_MESSAGES before LANG
      {"C", "ru_RU.UTF-8", "ru_RU.UTF-8", ulEnglish},  // LC_ALL before both
      {"ru_RU.UTF-8", "en_GB.UTF-8", "", ulRussian},
      {"", "", "run_XX", ulEnglish},  // a language whose name only begins like it
      {"", "", "C.UTF-8", ulEnglish},
      {"", "", "uk_UA.UTF-8", ulEnglish},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(std::string(test.FAll) + "|" + std::string(test.FMessages) + "|" +
                 std::string(test.FLang));
    EXPECT_EQ(LanguageOfLocaleNames(test.FAll, test.FMessages, test.FLang), test.FLanguage);
  }
}

}  // namespace
}  // namespace tarnwick
