// The files in which Linux game launchers keep where their Wine prefixes are, read as text:
// Steam's list of its libraries (steamapps/libraryfolders.vdf, Valve's KeyValues text) and a
// Lutris game file (YAML, as Lutris's YAML dumper writes it). Text in, paths out: no file is
// opened and no folder looked at here; finding the files and the prefixes they lead to is
// UWinePrefixSearch's job. Not a general reader of either format: the YAML reader follows
// block and flow collections and every scalar style, but refuses what a dumper never writes
// (complex keys, several documents, tabs in indentation).
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// What a reader found wrong in a launcher's file: the first eight in Steam's KeyValues text,
// the rest in a Lutris game file's YAML.
enum class TLauncherFault {
  lfConditionNeverEnds,
  lfStringNeverEnds,
  lfBlockNeverClosed,
  lfNoLibraryFoldersBlock,
  lfCloseWithoutBlock,
  lfBlockWithoutName,
  lfBlocksTooDeep,
  lfKeyWithoutValue,
  lfNulByte,
  lfTextAfterDocumentEnd,
  lfMoreThanOneDocument,
  lfMoreTextAfterValue,
  lfTabInIndentation,
  lfNestedTooDeeply,
  lfPropertiesWithoutNode,
  lfSequenceNotAllowed,
  lfComplexKey,
  lfReservedCharacter,
  lfMappingNotAllowed,
  lfOverIndentedInMapping,
  lfKeyNotScalar,
  lfKeyWithoutColon,
  lfOverIndentedInSequence,
  lfQuotedNeverEnds,
  lfUnknownEscape,
  lfEscapeWithoutDigits,
  lfEscapeNoCharacter,
  lfFlowNeverEnds,
  lfFlowWithoutComma,
};

// A launcher's file whose text cannot be read as the launcher writes it: what is wrong, and on
// which line where the reader counts lines. what() says both in English.
class TLauncherFileError : public std::runtime_error {
 public:
  explicit TLauncherFileError(TLauncherFault fault, std::size_t line = 0);

  TLauncherFault Fault() const { return FFault; }
  std::size_t Line() const { return FLine; }  // from 1; 0 where the reader names none

 private:
  TLauncherFault FFault;
  std::size_t FLine;
};

// The library folders named in the text of Steam's steamapps/libraryfolders.vdf, in file
// order (both the current `"path"` entries and the older numbered ones); empty when the file
// names none. Throws TLauncherFileError when the text is not KeyValues or is not that file.
std::vector<std::string> SteamLibraryFolders(std::string_view vdfText);

// The `prefix` of the `game` section of a Lutris game file, as the YAML text states it
// (escapes decoded, folded lines joined, UTF-8); nullopt when there is no such section or
// key or the value is empty or null. Escapes of U+DC80-U+DCFF stand for the single bytes
// 0x80-0xFF, as the launcher's Python writes a file name that is not UTF-8. Throws
// TLauncherFileError, naming the line, when the text is not YAML this reader follows.
std::optional<std::string> LutrisGamePrefix(std::string_view yamlText);

}  // namespace tarnwick
