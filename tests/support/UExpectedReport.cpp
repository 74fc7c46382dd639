#include "support/UExpectedReport.h"

namespace tarnwick::test {

std::string ScanningLines(const std::string& gameDir) {
  std::string text;
  for (const char* name :
       {"a2p1-data.pak", "a2p1-texts.pak", "data.pak", "sound.pak", "soundsfx.pak", "texts.pak"}) {
    text += " . сканирование " + gameDir + "/data/" + name + "\n";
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
