// Why a place gave no installation, worded as the console check words it in English: what the
// tests of the search compare, as a player would read it.
#pragma once

#include <span>
#include <string>

#include "cli/UCheckMessages.h"
#include "platform/URegistry.h"

namespace tarnwick::test {

inline std::string EnglishWhyNot(std::span<const TPlaceReason> reasons) {
  return SayWhyNot(TUserLanguage::ulEnglish, reasons);
}

inline std::string EnglishWhyNot(const TPlaceReason& reason) {
  return EnglishWhyNot(std::span<const TPlaceReason>(&reason, 1));
}

}  // namespace tarnwick::test
