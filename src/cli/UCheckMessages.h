// The console check's own words, in English and Russian: its help, its usage errors, its
// lines on standard error, the texts of --locate (with why each place looked at gave no
// installation) and the prompt of its own console window.
// The report's lines are not here: they are the engine's, the same in every language.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "platform/URegistry.h"
#include "platform/UUserLanguage.h"

namespace tarnwick {

enum class TMessage {
  msUsage,
  msTryHelp,
  msUnknownOption,
  msMoreThanOneFolder,
  msLocateTakesNothingElse,
  msNoGameDirNoInstallation,
  msGiveTheGameFolder,
  msCannotCheck,
  msNoSuchFolder,
  msNotAFolder,
  msCannotReadFolder,
  msCannotReadStockArchive,
  msNoStockArchives,
  msNoStockNames,
  msCannotReadArchive,
  msRunFailed,
  msCannotWriteOutput,
  msUnexpectedError,
  msNoInstallationRecorded,
  msFoundInRegistry,
  msFoundInPrefix,
  msRecordedIn,
  msRecordedInValue,
  msRegistry,
  msPressAnyKey,
  // Why a place gave no installation (TPlaceReasonKind, in its order).
  msWhyMissing,
  msWhyEmpty,
  msWhyNoSystemReg,
  msWhyPastPlaceLimit,
  msWhyPastGameFileLimit,
  msWhyPastLibraryLimit,
  msWhyLauncherFileTooLarge,
  msWhyLauncherFileUnreadable,
  msWhyLibraryListUnparsable,
  msWhyGameFileUnparsable,
  msWhyNoPrefix,
  msWhyPrefixNotAbsolute,
  msWhyLibraryNotAbsolute,
  msWhyNotAbsolute,
  msWhyHomeNotSet,
  msWhyHomeNotAbsolute,
  msWhyRegistryFileTooLarge,
  msWhyRegistryFileUnreadable,
  msWhyRecordsOffDrive,
  msWhyRecordsMissingFolder,
  msWhyNothingRecorded,
  msWhyRecordsMissingMappedFolder,  // prRecordsMissingFolder with a local path of its own
  // What a reader found wrong in a launcher's file (TLauncherFault, in its order), and the
  // line it was on.
  msFaultOnLine,
  msFaultConditionNeverEnds,
  msFaultStringNeverEnds,
  msFaultBlockNeverClosed,
  msFaultNoLibraryFoldersBlock,
  msFaultCloseWithoutBlock,
  msFaultBlockWithoutName,
  msFaultBlocksTooDeep,
  msFaultKeyWithoutValue,
  msFaultNulByte,
  msFaultTextAfterDocumentEnd,
  msFaultMoreThanOneDocument,
  msFaultMoreTextAfterValue,
  msFaultTabInIndentation,
  msFaultNestedTooDeeply,
  msFaultPropertiesWithoutNode,
  msFaultSequenceNotAllowed,
  msFaultComplexKey,
  msFaultReservedCharacter,
  msFaultMappingNotAllowed,
  msFaultOverIndentedInMapping,
  msFaultKeyNotScalar,
  msFaultKeyWithoutColon,
  msFaultOverIndentedInSequence,
  msFaultQuotedNeverEnds,
  msFaultUnknownEscape,
  msFaultEscapeWithoutDigits,
  msFaultEscapeNoCharacter,
  msFaultFlowNeverEnds,
  msFaultFlowWithoutComma,
};

// One message in both languages. `%1`, `%2` stand for what Say fills in.
struct TMessageTexts {
  TMessage Message;
  std::string_view English;
  std::string_view Russian;
};

// Every message, in the order of TMessage.
std::span<const TMessageTexts> MessageTable();

// `message` in `language`, each `%N` replaced by the N-th of `arguments`.
std::string Say(TUserLanguage language, TMessage message,
                std::initializer_list<std::string_view> arguments = {});

// What a reader found wrong in a launcher's file, in `language`, with the line where one is
// named (`line` from 1; 0 for none).
std::string SayLauncherFault(TUserLanguage language, TLauncherFault fault, std::size_t line);

// Why a place gave no installation, in `language`: each of `reasons` worded, in order,
// joined by "; ".
std::string SayWhyNot(TUserLanguage language, std::span<const TPlaceReason> reasons);

}  // namespace tarnwick
