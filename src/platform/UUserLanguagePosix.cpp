/*
 * Feeds the environment's locale variables to LanguageOfLocaleNames.
 */
#include <cstdlib>

#include "platform/UUserLanguage.h"

namespace tarnwick {

TUserLanguage UserLanguage() {
  const auto variable = [](const char* name) {
    const char* value = std::getenv(name);
    // An unset variable gives null, from which a string_view must not be built.
    return std::string_view(value != nullptr ? value : "");
  };
  return LanguageOfLocaleNames(variable("LC_ALL"), variable("LC_MESSAGES"), variable("LANG"));
}

}  // namespace tarnwick
