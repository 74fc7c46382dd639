/*
 * Takes the language from the first non-empty locale value, in the order given.
 */
#include "platform/UUserLanguage.h"

namespace tarnwick {

TUserLanguage LanguageOfLocaleNames(std::string_view lcAll, std::string_view lcMessages,
                                    std::string_view lang) {
  for (const std::string_view name : {lcAll, lcMessages, lang}) {
    if (name.empty()) {
      continue;
    }
    // language[_territory][.codeset][@modifier]
    const std::string_view language = name.substr(0, name.find_first_of("_.@"));
    // The match is exact and case-sensitive: "ru@x" is cut to "ru", but "rus_RU" leaves "rus" and
    // gives English.
    return language == "ru" ? TUserLanguage::ulRussian : TUserLanguage::ulEnglish;
  }
  return TUserLanguage::ulEnglish;
}

}  // namespace tarnwick
