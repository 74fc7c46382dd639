// Pieces of the report that tests expect, spelled out once.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tarnwick::test {

// The six scanning lines of the reference build for `gameDir`, each ending with a line feed.
std::string ScanningLines(const std::string& gameDir);

// `lines` as report text: each followed by a line feed.
std::string Lines(std::initializer_list<std::string_view> lines);

}  // namespace tarnwick::test
