// Archives written by other archivers, at test time: every other ZIP fixture comes from our own
// writer, so a misreading that writer and reader share would pass them both. Each archiver
// writes a small tree (Cyrillic names, a folder entry) with the options named in its row, and
// our listing must be the one the same archiver gives of what it wrote.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/UText.h"
#include "platform/UZipDirectory.h"
#include "support/UTempFolder.h"

namespace tarnwick::test {
namespace {

// Runs `command` through the shell in a UTF-8 locale; its standard output, or nullopt when it
// fails.
std::optional<std::string> RunShell(const std::string& command) {
  const std::string full = "LC_ALL=C.UTF-8 " + command + " 2>/dev/null";
  std::FILE* const pipe = popen(full.c_str(), "r");
  if (pipe == nullptr) {
    return std::nullopt;
  }
  std::string output;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    output.append(buffer, got);
  }
  if (pclose(pipe) != 0) {
    return std::nullopt;
  }
  return output;
}

bool Have(const std::string& program) {
  return RunShell("command -v " + program + " >/dev/null").has_value();
}

// The names in `listing`, one a line: `prefix` cut off the lines that carry it, other lines
// skipped (or taken whole when `prefix` is empty); a folder's trailing `/` dropped, as not every
// archiver shows it.
std::vector<std::string> Names(const std::string& listing, const std::string& prefix) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < listing.size()) {
    std::size_t end = listing.find('\n', start);
    if (end == std::string::npos) {
      end = listing.size();
    }
    std::string line = listing.substr(start, end - start);
    start = end + 1;
    if (!line.starts_with(prefix) || line.empty()) {
      continue;
    }
    line.erase(0, prefix.size());
    if (line.ends_with('/')) {
      line.pop_back();
    }
    names.push_back(line);
  }
  return names;
}

std::vector<std::string> OurNames(const std::string& path) {
  std::vector<std::string> names;
  std::string scratch;
  for (const TZipEntry& entry : TZipDirectory(path)) {
    std::string name(
        DecodeZipEntryName(entry.FStoredName, entry.FFlags, entry.FVersionMadeBy, scratch));
    if (name.ends_with('/')) {
      name.pop_back();
    }
    names.push_back(name);
  }
  return names;
}

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

struct TArchiver {
  const char* FWhat;
  const char* FProgram;
  // Writes the archive named by %A from the current folder, which holds the tree.
  std::string FWrite;
  // Lists the archive %A; the names are the lines beginning with FPrefix.
  std::string FList;
  std::string FPrefix;
  // Bytes the archive must hold, to show its options took effect; empty for none.
  std::string FMustHold = {};
};

// Both sizes of a local header as ZIP64 placeholders: a ZIP64 extra field holds them.
const std::string Zip64Sizes(8, '\xff');
// A ZIP64 extra field of 8 bytes: a central record's offset, its field a placeholder.
const std::string Zip64Offset("\x01\x00\x08\x00", 4);

std::string Replaced(std::string text, const std::string& archive) {
  for (std::size_t at = text.find("%A"); at != std::string::npos; at = text.find("%A", at)) {
    text.replace(at, 2, Quoted(archive));
    at += archive.size() + 2;
  }
  return text;
}

// The Python archive: names given exactly, one folder entry, ZIP64 extra fields forced on every
// file and an archive comment.
constexpr const char* PythonWriter = R"(python3 -c '
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr(zipfile.ZipInfo("Данные/"), b"")
    for name in ["Данные/файл.txt", "Данные/Ёлка/ещё.xdb", "readme.txt"]:
        with z.open(name, "w", force_zip64=True) as f:
            f.write(b"data")
    z.comment = b"a comment"
' %A)";

TEST(ForeignZip, ListsWhatOtherArchiversWrote) {
  const std::string tree = "Данные readme.txt";
  const std::vector<TArchiver> archivers = {
      {"zip", "zip", "zip -q -r %A " + tree, "zip -sf %A", "  "},
      {"zip, ZIP64 forced, comment", "zip",
       "zip -q -fz -r %A " + tree + " && echo 'a comment' | zip -q -z %A", "zip -sf %A", "  ",
       Zip64Offset},
      {"Python zipfile, ZIP64 extras, comment", "python3", PythonWriter,
       "python3 -c 'import sys, zipfile; print(*zipfile.ZipFile(sys.argv[1]).namelist(), "
       "sep=\"\\n\")' %A",
       "", Zip64Sizes},
      {"bsdtar", "bsdtar", "bsdtar -cf %A --format zip " + tree, "bsdtar -tf %A", ""},
      {"bsdtar, ZIP64 forced", "bsdtar", "bsdtar -cf %A --format zip --options zip:zip64 " + tree,
       "bsdtar -tf %A", "", std::string("PK\x06\x06", 4)},
      {"7z", "7z", "7z a -tzip %A " + tree + " >/dev/null", "7z l -slt %A", "Path = "},
  };
  const TTempFolder folder;
  folder.WriteFile("Данные/файл.txt", "data");
  folder.WriteFile("Данные/Ёлка/ещё.xdb", "data");
  folder.WriteFile("readme.txt", "data");
  int index = 0;
  for (const TArchiver& archiver : archivers) {
    SCOPED_TRACE(archiver.FWhat);
    if (!Have(archiver.FProgram)) {
      ADD_FAILURE() << archiver.FProgram << " is not installed (scripts/test installs it)";
      continue;
    }
    const std::string archive = folder.PathOf("archive" + std::to_string(index++) + ".zip");
    ASSERT_TRUE(
        RunShell("cd " + Quoted(folder.Path()) + " && " + Replaced(archiver.FWrite, archive)));
    const std::optional<std::string> listing = RunShell(Replaced(archiver.FList, archive));
    ASSERT_TRUE(listing);
    std::vector<std::string> expected = Names(*listing, archiver.FPrefix);
    if (archiver.FPrefix == "Path = ") {
      expected.erase(expected.begin());  // the archive itself
    }
    ASSERT_GE(expected.size(), 4u) << *listing;
    if (!archiver.FMustHold.empty()) {
      const std::optional<std::string> bytes = RunShell("cat " + Quoted(archive));
      ASSERT_TRUE(bytes && bytes->find(archiver.FMustHold) != std::string::npos)
          << "the archive does not hold what its options ask for";
    }
    EXPECT_EQ(OurNames(archive), expected);
  }
}

}  // namespace
}  // namespace tarnwick::test
