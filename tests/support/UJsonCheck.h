// JSON text checked by a real parser: Python's json module reads it and writes it back in
// one canonical line (ASCII only, keys in document order, no spaces).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::test {

// The canonical form of `json`, or nullopt (with Python's message in `error`) when Python
// refuses it as JSON. Asks Debian's /usr/bin/python3 (the test scripts install it).
std::optional<std::string> CanonicalJson(std::string_view json, std::string* error = nullptr);

}  // namespace tarnwick::test
