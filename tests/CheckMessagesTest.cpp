// The console check's own words: every message in both languages, with the same blanks to
// fill, and the language chosen from the environment as the C library's messages choose it.

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
  ASSERT_EQ(table.size(), static_cast<std::size_t>(TMessage::msFaultFlowWithoutComma) + 1);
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

// Why a place gave no installation: every kind of reason, with what it names, in both
// languages; several reasons of one place in a row.
TEST(CheckMessages, EveryReasonAPlaceGaveNothingInBothLanguages) {
  using enum TPlaceReasonKind;
  struct TCase {
    TPlaceReason FReason;
    std::string_view FEnglish;
    std::string_view FRussian;
  };
  const TCase cases[] = {
      {{prMissing, {}, {}, 0, 0}, "missing", "отсутствует"},
      {{prEmpty, {}, {}, 0, 0}, "empty", "пустая папка"},
      {{prNoSystemReg, {}, {}, 0, 0}, "no system.reg", "нет system.reg"},
      {{prPastPlaceLimit, {}, {}, 300, 0},
       "not looked at, nor anything after it: more than 300 places",
       "не просмотрено, как и всё после: мест больше 300"},
      {{prPastGameFileLimit, {}, {}, 300, 0},
       "not looked at, nor any game file after it: more than 300 game files",
       "не просмотрен, как и все файлы игр после него: их больше 300"},
      {{prPastLibraryLimit, {}, {}, 71, 64},
       "lists 71 libraries: those past the 64th were not looked at",
       "библиотек в списке: 71; те, что после 64-й, не просмотрены"},
      {{prLauncherFileTooLarge, {}, {}, 1024, 0},
       "not read: 1024 KiB, more than a launcher's file holds (1 MiB at most)",
       "не прочитан: 1024 КиБ, больше, чем бывает в файле программы запуска (не более 1 МиБ)"},
      {{prLauncherFileUnreadable, {}, "Permission denied", 0, 0},
       "cannot be read: Permission denied",
       "не читается: Permission denied"},
      {{prLibraryListUnparsable, {}, {}, 0, 0, TLauncherFault::lfBlockNeverClosed},
       "cannot be parsed (a block that is never closed), so only the library in this Steam "
       "folder was looked at",
       "не разбирается (незакрытый блок), поэтому просмотрена только библиотека "
       "в этой папке Steam"},
      {{prGameFileUnparsable, {}, {}, 2, 0, TLauncherFault::lfMoreThanOneDocument},
       "cannot be read as YAML (line 2: more than one document)",
       "не читается как YAML (строка 2: больше одного документа)"},
      {{prNoPrefix, {}, {}, 0, 0}, "no prefix", "префикс не указан"},
      {{prPrefixNotAbsolute, {}, "Games/x", 0, 0},
       "a prefix that is not an absolute path: Games/x",
       "префикс указан не абсолютным путём: Games/x"},
      {{prLibraryNotAbsolute, {}, {}, 0, 0},
       "a library that is not an absolute path",
       "библиотека указана не абсолютным путём"},
      {{prNotAbsolute, {}, {}, 0, 0}, "not an absolute path", "не абсолютный путь"},
      {{prHomeNotSet, {}, {}, 0, 0},
       "not set, so no Wine prefix was looked for",
       "не задана, поэтому префиксы Wine не искались"},
      {{prHomeNotAbsolute, {}, {}, 0, 0},
       "not an absolute path, so no Wine prefix was looked for",
       "не абсолютный путь, поэтому префиксы Wine не искались"},
      {{prRegistryFileTooLarge, "system.reg", {}, 300, 0},
       "system.reg: too large to be a registry (300 MiB)",
       "system.reg: слишком велик для реестра (300 МиБ)"},
      {{prRegistryFileUnreadable, "user.reg", "not a regular file", 0, 0},
       "user.reg: not a regular file",
       "user.reg не читается: not a regular file"},
      {{prRecordsOffDrive, "D:\\Torvane", {}, 0, 0},
       "records D:\\Torvane, which is on no drive of this prefix",
       "записана папка D:\\Torvane, но такого диска в этом префиксе нет"},
      {{prRecordsMissingFolder, "/games/torvane", {}, 0, 0},
       "records /games/torvane, which does not exist",
       "записана папка /games/torvane, которой нет"},
      {{prRecordsMissingFolder, "C:\\Games\\Torvane", "/pfx/drive_c/Games/Torvane", 0, 0},
       "records C:\\Games\\Torvane (/pfx/drive_c/Games/Torvane), which does not exist",
       "записана папка C:\\Games\\Torvane (/pfx/drive_c/Games/Torvane), которой нет"},
      {{prNothingRecorded, {}, {}, 0, 0}, "nothing recorded", "ничего не записано"},
  };
  std::set<TPlaceReasonKind> kinds;
  std::vector<TPlaceReason> all;
  std::string allEnglish;
  std::string allRussian;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FEnglish);
    const std::span<const TPlaceReason> one(&c.FReason, 1);
    EXPECT_EQ(SayWhyNot(TUserLanguage::ulEnglish, one), c.FEnglish);
    EXPECT_EQ(SayWhyNot(TUserLanguage::ulRussian, one), c.FRussian);
    kinds.insert(c.FReason.Kind);
    all.push_back(c.FReason);
    allEnglish += (allEnglish.empty() ? "" : "; ") + std::string(c.FEnglish);
    allRussian += (allRussian.empty() ? "" : "; ") + std::string(c.FRussian);
  }
  EXPECT_EQ(kinds.size(), static_cast<std::size_t>(prNothingRecorded) + 1);  // every kind
  EXPECT_EQ(SayWhyNot(TUserLanguage::ulEnglish, all), allEnglish);
  EXPECT_EQ(SayWhyNot(TUserLanguage::ulRussian, all), allRussian);
}

// What a reader finds wrong in a launcher's file: each fault in words of its own, with the
// line where one is named. (That the English is what the error itself says is tested with
// the reader, which only Linux builds.)
TEST(CheckMessages, EveryLauncherFileFaultInBothLanguages) {
  const auto last = static_cast<std::size_t>(TLauncherFault::lfFlowWithoutComma);
  std::set<std::string> english;
  std::set<std::string> russian;
  for (std::size_t i = 0; i <= last; ++i) {
    const auto fault = static_cast<TLauncherFault>(i);
    for (const std::size_t line : {std::size_t{0}, std::size_t{12}}) {
      const std::string inEnglish = SayLauncherFault(TUserLanguage::ulEnglish, fault, line);
      SCOPED_TRACE(inEnglish);
      EXPECT_EQ(inEnglish.starts_with("line 12: "), line != 0);
      EXPECT_TRUE(english.insert(inEnglish).second);
      const std::string inRussian = SayLauncherFault(TUserLanguage::ulRussian, fault, line);
      EXPECT_EQ(inRussian.starts_with("строка 12: "), line != 0);
      EXPECT_TRUE(russian.insert(inRussian).second);  // each fault in words of its own
    }
  }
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
