// Fuzzes the ZIP central-directory reader with the bytes of a whole file. An open either
// stands, with every record walkable and every name decodable, or fails with the reader's own
// errors; any other outcome (a crash, a hang, a sanitizer report, another exception, a broken
// property below) is a defect. The names also exercise the text layer's case fold and
// listing order. Each input is also read through a file that fails at each of the reads the
// sound file took, and through one that shrinks after its first read to a length taken from
// the input: a failing disk or a file changed while read must give a file error, nothing else.
// And it is read in windows of a few bytes, which must list the same records, or refuse the
// archive with the same fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/UCaseFold.h"
#include "platform/UReadOnlyFile.h"
#include "platform/UZipDirectory.h"
#include "support/UTestFileLayer.h"

namespace {

using namespace tarnwick;

// The smallest central-directory record: a name and its fields must fit in the file.
constexpr std::size_t CentralRecordSize = 46;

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

// Opens and walks the archive in `file`; false when the reader refused it. `listing`, when
// given, receives every stored name, or the fault that refused the archive.
bool ListArchive(const TFileReader& file, std::size_t size, const TZipWindows& windows = {},
                 std::string* listing = nullptr) {
  try {
    TZipDirectory archive(file, windows);
    std::size_t records = 0;
    std::size_t nameBytes = 0;
    std::string scratch;
    std::string previous;
    for (const TZipEntry& entry : archive) {
      ++records;
      nameBytes += entry.StoredName.size();
      const std::string_view name =
          DecodeZipEntryName(entry.StoredName, entry.Flags, entry.VersionMadeBy, scratch);
      CheckText(name, previous);
      previous.assign(name);
      if (listing != nullptr) {
        listing->append(entry.StoredName).push_back('\0');
      }
    }
    if (records != archive.Count() || records * CentralRecordSize + nameBytes > size) {
      std::abort();
    }
    return true;
  } catch (const TZipError& error) {
    // Refused: the outcome the reader promises for malformed archives.
    if (listing != nullptr) {
      *listing = std::string("refused: ") + error.what();
    }
  } catch (const TFileError&) {
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const test::TMemoryFile sound(bytes);
  std::string whole;
  const bool opened = ListArchive(sound, size, {}, &whole);
  for (const TZipWindows windows : {TZipWindows{0, 1}, TZipWindows{size > 0 ? data[0] : 0u, 47}}) {
    std::string windowed;
    ListArchive(sound, size, windows, &windowed);
    if (windowed != whole) {
      std::abort();  // the same directory read otherwise in windows
    }
  }
  for (std::uint64_t read = 0; read < sound.Reads(); ++read) {
    const test::TMemoryFile failing(bytes, {.FailRead = read});
    if (ListArchive(failing, size) && failing.Reads() > read) {
      std::abort();  // a read failed, and yet the archive opened
    }
  }
  if (opened && size > 1) {
    // A length from the input's own bytes, so the fuzzer steers it.
    const std::uint64_t shrinkTo = (std::uint64_t{data[0]} << 8 | data[size - 1]) % size;
    // Reads that stay within the new length still work, so either outcome may be right.
    static_cast<void>(ListArchive(test::TMemoryFile(bytes, {.ShrinkTo = shrinkTo}), size));
  }
  return 0;
}
