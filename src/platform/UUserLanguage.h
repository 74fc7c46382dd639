// Which language the player reads a program's own words in (its help, its errors), as the
// system tells it. Not a translation library: the programs hold their own texts; only the
// languages they carry are told apart.
// Platform behaviour: on Windows the user's interface language; elsewhere the first of the
// environment's LC_ALL, LC_MESSAGES and LANG that is set and not empty, as the C library's
// messages choose.
#pragma once

#include <string_view>

namespace tarnwick {

enum class TUserLanguage { ulEnglish, ulRussian };

// The player's language: Russian where the system says Russian, English otherwise.
TUserLanguage UserLanguage();

// The environment's rule on its values ("" for a variable that is not set): the first
// non-empty one decides, Russian when it names Russian ("ru", "ru_RU.UTF-8", "ru_UA@…"),
// English for any other and when all are empty.
TUserLanguage LanguageOfLocaleNames(std::string_view lcAll, std::string_view lcMessages,
                                    std::string_view lang);

}  // namespace tarnwick
