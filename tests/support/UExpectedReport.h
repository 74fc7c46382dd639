// Pieces of the report that tests expect, spelled out once.
#pragma once

#include <string>

namespace tarnwick::test {

// The six scanning lines of the reference build for `gameDir`, each ending with a line feed.
std::string ScanningLines(const std::string& gameDir);

}  // namespace tarnwick::test
