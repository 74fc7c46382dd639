// A small writer of JSON text for reports that other programs read: objects, arrays, strings,
// integers, booleans and null, two spaces of indentation per level. Strings go in as UTF-8;
// a byte that is not part of well-formed UTF-8 is written as U+FFFD, so the text is always
// valid JSON (callers that must not lose such bytes write them beside, see Base64).
// Not a parser, and it checks no nesting: a misplaced call writes what it is told.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

class TJsonWriter {
 public:
  // Appends to `out`, which must outlive the writer.
  explicit TJsonWriter(std::string& out) : FOut(out) {}

  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  // The name of the next member of the object being written.
  void Key(std::string_view name);

  void String(std::string_view text);
  void Number(std::uint64_t value);
  void Bool(bool value);
  void Null();

 private:
  // Separator and indentation before a value (after a key: none).
  void BeforeValue();
  void Open(char bracket);
  void Close(char bracket);
  void NewLine();

  std::string& FOut;
  std::vector<bool> FHasMembers;  // per open level: whether anything was written in it yet
  bool FAfterKey = false;
};

// `bytes` in standard base64 (with padding).
std::string Base64(std::string_view bytes);

}  // namespace tarnwick
