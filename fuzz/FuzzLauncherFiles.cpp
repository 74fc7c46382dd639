// Fuzzes the readers of the launchers' files: the input is read both as Steam's list of
// libraries (KeyValues) and as a Lutris game file (YAML). Either reader may refuse it with
// its own error; anything else thrown, a crash, a hang or a sanitizer report is a defect, and
// so is an answer longer than the text could state (every escape decodes to at most twice
// its own length, and no text is given twice).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ULauncherFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnwick;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    std::size_t total = 0;
    for (const std::string& folder : SteamLibraryFolders(input)) {
      total += folder.size();
    }
    if (total > size) {
      std::abort();
    }
  } catch (const TLauncherFileError&) {
  }
  try {
    const std::optional<std::string> prefix = LutrisGamePrefix(input);
    if (prefix && (prefix->empty() || prefix->size() > 2 * size)) {
      std::abort();
    }
  } catch (const TLauncherFileError&) {
  }
  return 0;
}
