// Archives written by other archivers, at test time: every other ZIP fixture comes from our own
// writer, so a misreading that writer and reader share would pass them both. Each archiver
// writes a small tree (Cyrillic names, a folder entry) with the options named in its row, and
// our listing must be the one the same archiver gives of what it wrote. The archivers are
// Debian's, named by their paths: another one first on a developer's PATH (a version manager's
// Python, say) would test something a fresh machine does not have. Where versions of an
// archiver write the same options differently, a row asks only what every version writes, and
// the variants are built byte by byte below.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/UZipDirectory.h"
#include "support/UTempFolder.h"
#include "support/UZipWriter.h"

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
  return ::access(program.c_str(), X_OK) == 0;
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
        DecodeZipEntryName(entry.StoredName, entry.Flags, entry.VersionMadeBy, scratch));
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

// A ZIP64 extra field of 16 bytes: both sizes of a local header. Some versions of Python
// write placeholders in the header's own size fields beside it, others (Debian 12's 3.11.2)
// the real sizes; either is valid, and the central directory, which is all we read, holds
// no ZIP64 field for such small files.
const std::string Zip64BothSizes("\x01\x00\x10\x00", 4);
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
constexpr const char* PythonWriter = R"(/usr/bin/python3 -c '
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
      {"zip", "/usr/bin/zip", "/usr/bin/zip -q -r %A " + tree, "/usr/bin/zip -sf %A", "  "},
      {"zip, ZIP64 forced, comment", "/usr/bin/zip",
       "/usr/bin/zip -q -fz -r %A " + tree + " && echo 'a comment' | /usr/bin/zip -q -z %A",
       "/usr/bin/zip -sf %A", "  ", Zip64Offset},
      {"Python zipfile, ZIP64 extras, comment", "/usr/bin/python3", PythonWriter,
       "/usr/bin/python3 -c 'import sys, zipfile; "
       "print(*zipfile.ZipFile(sys.argv[1]).namelist(), sep=\"\\n\")' %A",
       "", Zip64BothSizes},
      {"bsdtar", "/usr/bin/bsdtar", "/usr/bin/bsdtar -cf %A --format zip " + tree,
       "/usr/bin/bsdtar -tf %A", ""},
      {"bsdtar, ZIP64 forced", "/usr/bin/bsdtar",
       "/usr/bin/bsdtar -cf %A --format zip --options zip:zip64 " + tree, "/usr/bin/bsdtar -tf %A",
       "", std::string("PK\x06\x06", 4)},
      {"7z", "/usr/bin/7z", "/usr/bin/7z a -tzip %A " + tree + " >/dev/null",
       "/usr/bin/7z l -slt %A", "Path = "},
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

// What versions of one writer do differently with the same ZIP64 option, built here byte by
// byte: placeholders in a record's own size fields with the values in its ZIP64 extra field,
// or the real sizes in both. Either way every name is listed as stored.
TEST(ForeignZip, ListsEntriesWhicheverWayTheirZip64ExtraIsFilled) {
  // Both sizes (4 bytes of data) in a ZIP64 extra field, as the real sizes also stand beside it.
  std::string realSizesBeside("\x01\x00\x10\x00", 4);
  realSizesBeside += std::string("\x04\0\0\0\0\0\0\0", 8) + std::string("\x04\0\0\0\0\0\0\0", 8);
  struct TCase {
    const char* FWhat;
    bool FPlaceholders;
    std::string FExtra;
    TZipWriterOptions FOptions;
  };
  const std::vector<TCase> cases = {
      {"placeholders, values in the ZIP64 field", true, {}, {.Comment = "a comment"}},
      {"real sizes beside the ZIP64 field", false, realSizesBeside, {.Comment = "a comment"}},
      {"real sizes beside the ZIP64 field, ZIP64 end record",
       false,
       realSizesBeside,
       {.Zip64EndRecord = true, .Comment = "a comment"}},
  };
  const std::vector<std::string> names = {"Данные/", "Данные/файл.txt", "Данные/Ёлка/ещё.xdb",
                                          "readme.txt"};
  const TTempFolder folder;
  for (const TCase& zipCase : cases) {
    SCOPED_TRACE(zipCase.FWhat);
    std::vector<TZipWriterEntry> entries;
    std::vector<std::string> expected;
    for (const std::string& name : names) {
      const bool isFolder = name.ends_with('/');
      entries.push_back({.Name = name,
                         .Data = isFolder ? "" : "data",
                         .Flags = ZipFlagUtf8,
                         .Zip64Extra = zipCase.FPlaceholders,
                         .Extra = isFolder ? std::string() : zipCase.FExtra});
      expected.push_back(isFolder ? name.substr(0, name.size() - 1) : name);
    }
    const std::string archive = folder.PathOf("archive.zip");
    WriteBytes(archive, MakeZip(entries, zipCase.FOptions));
    EXPECT_EQ(OurNames(archive), expected);
  }
}

}  // namespace
}  // namespace tarnwick::test
