// Pieces of the report that tests expect, spelled out once.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/UFileSystem.h"

namespace tarnwick::test {

// The line break of the report's text and of a program's text output on this platform.
inline constexpr std::string_view PlatformLineBreak = PathDelimiter == '\\' ? "\r\n" : "\n";

// `text` with every line feed turned into PlatformLineBreak.
std::string WithPlatformLineBreaks(std::string_view text);

// `path` with its `/` separators turned into the platform's.
std::string NativePath(std::string_view path);

// `folder` joined with `relative`, whose `/` separators become the platform's, as the check
// forms the paths it reports.
std::string InFolder(std::string_view folder, std::string_view relative);

// The six scanning lines of the reference build for `gameDir`, each ending with a line feed.
std::string ScanningLines(const std::string& gameDir);

// `lines` as report text: each followed by a line feed.
std::string Lines(std::initializer_list<std::string_view> lines);

}  // namespace tarnwick::test
