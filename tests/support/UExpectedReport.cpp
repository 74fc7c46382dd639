/*
 * Builds the paths and report text that tests compare with, using plain line feeds that
 * WithPlatformLineBreaks can turn into the platform's own.
 */
#include "support/UExpectedReport.h"

namespace tarnwick::test {

std::string WithPlatformLineBreaks(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    if (c == '\n') {
      result += PlatformLineBreak;
    } else {
      result += c;
    }
  }
  return result;
}

std::string NativePath(std::string_view path) {
  std::string result(path);
  for (char& c : result) {
    if (c == '/') {
      c = PathDelimiter;
    }
  }
  return result;
}

std::string InFolder(std::string_view folder, std::string_view relative) {
  return IncludeTrailingPathDelimiter(folder) + NativePath(relative);
}

std::string ScanningLines(const std::string& gameDir) {
  std::string text;
  for (const char* name :
       {"a2p1-data.pak", "a2p1-texts.pak", "data.pak", "sound.pak", "soundsfx.pak", "texts.pak"}) {
    // InFolder also converts the slash that ends the folder name, so for a gameDir of /g on Linux
    // the first path is /g/data/a2p1-data.pak.
    text += " . сканирование " + InFolder(gameDir, "data/") + name + "\n";
  }
  return text;
}

std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (const std::string_view line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace tarnwick::test
