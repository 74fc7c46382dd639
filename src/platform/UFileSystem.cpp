#include "platform/UFileSystem.h"

namespace tarnwick {

std::string IncludeTrailingPathDelimiter(std::string_view path) {
  std::string result(path);
  if (result.empty() || result.back() != PathDelimiter) {
    result += PathDelimiter;
  }
  return result;
}

}  // namespace tarnwick
