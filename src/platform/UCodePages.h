// The single-byte code pages that archivers without UTF-8 wrote Russian entry names in,
// decoded to UTF-8: DOS Cyrillic (866) for archives made on MS-DOS hosts, Windows Cyrillic
// (1251) for the others. Decoding only; nothing is encoded.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// Single-byte code pages to UTF-8 (bytes below 0x80 are ASCII in both). Windows-1251 leaves
// 0x98 undefined; it becomes U+FFFD, the replacement character.
std::string DecodeCp866(std::string_view bytes);
std::string DecodeCp1251(std::string_view bytes);
// Append the decoded form of `bytes` to `out` (lets hot loops reuse one buffer).
void AppendDecodedCp866(std::string& out, std::string_view bytes);
void AppendDecodedCp1251(std::string& out, std::string_view bytes);

}  // namespace tarnwick
