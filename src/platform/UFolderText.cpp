/*
 * Slices a pasted text into ever less cleaned views of its first line and asks the disk about each
 * in turn; only the final choice is copied, so the views need the caller's text alive.
 */
#include "platform/UFolderText.h"

#include "platform/UFileSystem.h"

namespace tarnwick {
namespace {

bool NamesAnEntry(std::string_view path) {
  return !path.empty() && (FolderExists(path) || FileExists(path));
}

}  // namespace

std::string_view FirstLine(std::string_view text) {
  return text.substr(0, text.find_first_of("\r\n"));
}

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string PastedPathText(std::string_view text) {
  const std::string_view line = FirstLine(text);
  const std::string_view trimmed = TrimBlanks(line);
  std::string_view cleaned = trimmed;
  // The size check keeps a lone quote from counting as both ends, where size() - 2 would wrap.
  if (cleaned.size() >= 2 && cleaned.front() == '"' && cleaned.back() == '"') {
    cleaned = cleaned.substr(1, cleaned.size() - 2);
  }
  const std::size_t first = line.find_first_not_of(" \t");
  // On an all-blank line npos + 1 wraps to 0, giving an empty candidate, which NamesAnEntry
  // rejects.
  const std::string_view keptAtStart = line.substr(0, line.find_last_not_of(" \t") + 1);
  const std::string_view keptAtEnd =
      first == std::string_view::npos ? std::string_view() : line.substr(first);
  // From the most cleaned to the line as it stands: the first the disk knows.
  for (const std::string_view candidate : {cleaned, trimmed, keptAtStart, keptAtEnd, line}) {
    if (NamesAnEntry(candidate)) {
      return std::string(candidate);
    }
  }
  // Nothing matched, so the cleaned text is returned unverified, and may be empty.
  return std::string(cleaned);
}

}  // namespace tarnwick
