#include "platform/UFileSystem.h"

namespace tarnwick {

std::string IncludeTrailingPathDelimiter(std::string_view path) {
  std::string result(path);
  if (result.empty() || result.back() != PathDelimiter) {
    result += PathDelimiter;
  }
  return result;
}

TPathParts SplitLastPart(std::string_view path) {
  const std::size_t slash = path.rfind(PathDelimiter);
  if (slash == std::string_view::npos) {
    return {".", std::string(path)};
  }
  // "/x" and "C:\x" lie in a root, which is named with its separator.
  const bool root = slash == 0 || path[slash - 1] == ':';
  return {std::string(path.substr(0, root ? slash + 1 : slash)),
          std::string(path.substr(slash + 1))};
}

}  // namespace tarnwick
