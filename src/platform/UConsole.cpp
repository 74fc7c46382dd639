#include "platform/UConsole.h"

namespace tarnwick {

bool WriteAndFlush(std::FILE* file, std::string_view text) {
  // fwrite may not be given the null data of an empty view.
  return (text.empty() || std::fwrite(text.data(), 1, text.size(), file) == text.size()) &&
         std::fflush(file) == 0;
}

}  // namespace tarnwick
