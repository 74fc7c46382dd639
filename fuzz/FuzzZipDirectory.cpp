// Fuzzes the ZIP central-directory reader with the bytes of a whole file. An open either
// stands, with every record walkable and every name decodable, or fails with the reader's own
// errors; any other outcome (a crash, a hang, a sanitizer report, another exception, a broken
// property below) is a defect. The names also exercise the text layer's case fold and
// listing order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/UReadOnlyFile.h"
#include "platform/UText.h"
#include "platform/UZipDirectory.h"
#include "support/UTempFolder.h"

namespace {

using namespace tarnwick;

// The smallest central-directory record: a name and its fields must fit in the file.
constexpr std::size_t CentralRecordSize = 46;

// One folder for the whole run, removed when the fuzzer exits: each input overwrites the
// file in it, which keeps the file system's share of every run small.
const test::TTempFolder& Scratch() {
  static const test::TTempFolder folder;
  return folder;
}

int Sign(int value) {
  return (value > 0) - (value < 0);
}

// Properties of the text layer that hold for any bytes.
void CheckText(std::string_view name, std::string_view previous) {
  const std::string folded = FoldCase(name);
  if (folded.size() != name.size() || !EqualsNoCase(name, folded) ||
      CompareForListing(name, name) != 0 ||
      Sign(CompareForListing(name, previous)) != -Sign(CompareForListing(previous, name))) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path =
      Scratch().WriteFile("input.pak", std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    const TZipDirectory archive(path);
    std::size_t records = 0;
    std::size_t nameBytes = 0;
    std::string scratch;
    std::string previous;
    for (const TZipEntry& entry : archive) {
      ++records;
      nameBytes += entry.FStoredName.size();
      const std::string_view name =
          DecodeZipEntryName(entry.FStoredName, entry.FFlags, entry.FVersionMadeBy, scratch);
      CheckText(name, previous);
      previous.assign(name);
    }
    if (records != archive.Count() || records * CentralRecordSize + nameBytes > size) {
      std::abort();
    }
  } catch (const TZipError&) {
    // Refused: the outcome the reader promises for malformed archives.
  } catch (const TFileError&) {
  }
  return 0;
}
