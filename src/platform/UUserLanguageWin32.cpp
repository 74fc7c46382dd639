/*
 * Maps the user's Windows interface language to TUserLanguage.
 */
#include "platform/UWin32Text.h"  // <windows.h> first

#include "platform/UUserLanguage.h"

namespace tarnwick {

TUserLanguage UserLanguage() {
  // PRIMARYLANGID drops the sublanguage, so Russian of any region matches.
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN ? TUserLanguage::ulRussian
                                                                   : TUserLanguage::ulEnglish;
}

}  // namespace tarnwick
