// Reads the fixed file version of a Windows executable straight from its PE resources, on
// every platform: only the headers and the version resource are read, never the whole file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnwick {

class TFileReader;

// The four 16-bit parts of the file version (not the product version), most significant
// first. nullopt when the file is missing, is not a PE file, has no version resource, or its
// root version block's value is not exactly the 52-byte fixed version structure; any
// malformed structure also gives nullopt. Never throws.
std::optional<std::array<std::uint16_t, 4>> ReadFileVersion(std::string_view path) noexcept;
// The same for a file already open.
std::optional<std::array<std::uint16_t, 4>> ReadFileVersion(const TFileReader& file) noexcept;

}  // namespace tarnwick
