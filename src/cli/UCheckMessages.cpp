/*
 * Turns message numbers into finished English or Russian text for the console program. A constant
 * table holds both wordings of each message, and Say picks one by position and fills in its
 * placeholders. The other two wording functions map a launcher fault or a place's reason to a
 * message by adding its enum value to the first message of a run, then go through Say as well.
 * This makes the order of the enums and of the table part of the logic: a new entry must go into
 * the same position in each. No state changes here, and results are returned as new strings.
 */
#include "cli/UCheckMessages.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace tarnwick {

namespace {

using enum TMessage;

// Say finds an entry by its position and does not look at its Message field, so entries must stand
// in TMessage's order. The array's size is deduced from the entries, which is why each one spells
// out its type. Both wordings must use the same placeholder numbers, since callers pass one
// argument list whatever the language. The usage text carries its own final line end because it is
// written as it is; the other texts have none, and whoever prints them adds it. Leading spaces in
// some texts are the indentation of the --locate output.
constexpr std::array Table = {
    TMessageTexts{
        msUsage,
        "Usage: tarnwick-check [--explain | --json] [GAMEDIR]\n"
        "       tarnwick-check --locate\n"
        "Reports the files and folders in a Torvane installation that change the game's stock\n"
        "content. Without GAMEDIR, the installation recorded in the registry is checked.\n"
        "\n"
        "  --explain  after each verdict, a line saying why (stock names touched, unreadable "
        "archives)\n"
        "  --json     the report as one JSON document for other programs (reasons always "
        "included)\n"
        "  --locate   where the installation is recorded (or every place looked at); 0 found, 1 "
        "not\n"
        "  --help     show this text\n"
        "  --version  show the version\n"
        "\n"
        "Exit status: 0 nothing found, 1 modifying items found, 2 usage error, a GAMEDIR that\n"
        "is no folder that can be read and searched, or a check that ended with errors (a\n"
        "folder, stock archive or add-on the system would not let it read, no stock archive\n"
        "at all or none with names, an error; each named on standard error after the\n"
        "report).\n",
        "Использование: tarnwick-check [--explain | --json] [ПАПКА_ИГРЫ]\n"
        "               tarnwick-check --locate\n"
        "Показывает файлы и папки в установленной Torvane, которые меняют стандартное\n"
        "содержимое игры. Без ПАПКИ_ИГРЫ проверяется установка, записанная в реестре.\n"
        "\n"
        "  --explain  после каждого вердикта строка с причиной (затронутые стандартные имена,\n"
        "             непрочитанные архивы)\n"
        "  --json     отчёт одним документом JSON для других программ (причины всегда в нём)\n"
        "  --locate   где записана установка (или все места, где она искалась); 0 найдена,\n"
        "             1 нет\n"
        "  --help     показать этот текст\n"
        "  --version  показать версию\n"
        "\n"
        "Код завершения: 0 ничего не найдено, 1 найдены модифицирующие файлы или папки,\n"
        "2 ошибка в командной строке, ПАПКА_ИГРЫ, которую нельзя прочитать и просмотреть,\n"
        "или проверка, завершённая с ошибками (папка, стандартный архив или дополнение,\n"
        "которые система не дала прочитать, ни одного стандартного архива или ни одного\n"
        "имени в них, ошибка; каждая названа в потоке ошибок после отчёта).\n"},
    TMessageTexts{msTryHelp, "Try 'tarnwick-check --help'.", "Подробнее: 'tarnwick-check --help'."},
    TMessageTexts{msUnknownOption, "unknown option %1", "неизвестный параметр %1"},
    TMessageTexts{msMoreThanOneFolder, "more than one folder given", "указано больше одной папки"},
    TMessageTexts{msLocateTakesNothingElse, "--locate takes no GAMEDIR and no other option",
                  "--locate не принимает ни ПАПКИ_ИГРЫ, ни других параметров"},
    TMessageTexts{msNoGameDirNoInstallation,
                  "no GAMEDIR given, and no installation of Torvane is recorded. Places looked "
                  "at:",
                  "ПАПКА_ИГРЫ не указана, а установка Torvane нигде не записана. Где искалась:"},
    TMessageTexts{msGiveTheGameFolder, "give the game's folder as GAMEDIR",
                  "укажите папку игры как ПАПКУ_ИГРЫ"},
    TMessageTexts{msCannotCheck, "cannot check '%1': %2", "нельзя проверить «%1»: %2"},
    TMessageTexts{msNoSuchFolder, "no such folder", "такой папки нет"},
    TMessageTexts{msNotAFolder, "not a folder", "это не папка"},
    TMessageTexts{msCannotReadFolder, "cannot read the folder %1: %2",
                  "не удалось прочитать папку %1: %2"},
    TMessageTexts{msCannotReadStockArchive, "cannot read the stock archive %1: %2",
                  "не удалось прочитать стандартный архив %1: %2"},
    TMessageTexts{msNoStockArchives,
                  "none of Torvane's stock archives is in %1: this is probably not the game's "
                  "folder",
                  "в %1 нет ни одного стандартного архива Torvane: вероятно, это не папка игры"},
    TMessageTexts{msNoStockNames,
                  "the stock archives in %1 hold no names: there is nothing to judge the "
                  "add-ons against",
                  "стандартные архивы в %1 не содержат ни одного имени: дополнения не с чем "
                  "сравнить"},
    TMessageTexts{msCannotReadArchive, "cannot read the archive %1: %2",
                  "не удалось прочитать архив %1: %2"},
    TMessageTexts{msRunFailed, "the check ended with an error: %1",
                  "проверка завершилась ошибкой: %1"},
    TMessageTexts{msCannotWriteOutput, "cannot write to standard output",
                  "не удалось записать в стандартный вывод"},
    TMessageTexts{msUnexpectedError, "unexpected error", "непредвиденная ошибка"},
    TMessageTexts{msNoInstallationRecorded,
                  "No installation of Torvane is recorded. Places looked at:",
                  "Установка Torvane нигде не записана. Где искалась:"},
    TMessageTexts{msFoundInRegistry, "  found in: %1 registry", "  найдена в: реестр %1"},
    TMessageTexts{msFoundInPrefix, "  found in: %1 prefix %2", "  найдена в: %1, префикс %2"},
    TMessageTexts{msRecordedIn, "  registry: %1", "  запись реестра: %1"},
    TMessageTexts{msRecordedInValue, "  registry: %1, value %2",
                  "  запись реестра: %1, значение %2"},
    TMessageTexts{msRegistry, "registry", "реестр"},
    TMessageTexts{msPressAnyKey, "Press any key to close this window.",
                  "Нажмите любую клавишу, чтобы закрыть это окно."},
    TMessageTexts{msWhyMissing, "missing", "отсутствует"},
    TMessageTexts{msWhyEmpty, "empty", "пустая папка"},
    TMessageTexts{msWhyNoSystemReg, "no system.reg", "нет system.reg"},
    TMessageTexts{msWhyPastPlaceLimit, "not looked at, nor anything after it: more than %1 places",
                  "не просмотрено, как и всё после: мест больше %1"},
    TMessageTexts{msWhyPastGameFileLimit,
                  "not looked at, nor any game file after it: more than %1 game files",
                  "не просмотрен, как и все файлы игр после него: их больше %1"},
    TMessageTexts{msWhyPastLibraryLimit,
                  "lists %1 libraries: those past the %2th were not looked at",
                  "библиотек в списке: %1; те, что после %2-й, не просмотрены"},
    TMessageTexts{msWhyLauncherFileTooLarge,
                  "not read: %1 KiB, more than a launcher's file holds (1 MiB at most)",
                  "не прочитан: %1 КиБ, больше, чем бывает в файле программы запуска (не более "
                  "1 МиБ)"},
    TMessageTexts{msWhyLauncherFileUnreadable, "cannot be read: %1", "не читается: %1"},
    TMessageTexts{msWhyLibraryListUnparsable,
                  "cannot be parsed (%1), so only the library in this Steam folder was looked at",
                  "не разбирается (%1), поэтому просмотрена только библиотека в этой папке Steam"},
    TMessageTexts{msWhyGameFileUnparsable, "cannot be read as YAML (%1)",
                  "не читается как YAML (%1)"},
    TMessageTexts{msWhyNoPrefix, "no prefix", "префикс не указан"},
    TMessageTexts{msWhyPrefixNotAbsolute, "a prefix that is not an absolute path: %1",
                  "префикс указан не абсолютным путём: %1"},
    TMessageTexts{msWhyLibraryNotAbsolute, "a library that is not an absolute path",
                  "библиотека указана не абсолютным путём"},
    TMessageTexts{msWhyNotAbsolute, "not an absolute path", "не абсолютный путь"},
    TMessageTexts{msWhyHomeNotSet, "not set, so no Wine prefix was looked for",
                  "не задана, поэтому префиксы Wine не искались"},
    TMessageTexts{msWhyHomeNotAbsolute, "not an absolute path, so no Wine prefix was looked for",
                  "не абсолютный путь, поэтому префиксы Wine не искались"},
    TMessageTexts{msWhyRegistryFileTooLarge, "%1: too large to be a registry (%2 MiB)",
                  "%1: слишком велик для реестра (%2 МиБ)"},
    TMessageTexts{msWhyRegistryFileUnreadable, "%1: %2", "%1 не читается: %2"},
    TMessageTexts{msWhyRecordsOffDrive, "records %1, which is on no drive of this prefix",
                  "записана папка %1, но такого диска в этом префиксе нет"},
    TMessageTexts{msWhyRecordsMissingFolder, "records %1, which does not exist",
                  "записана папка %1, которой нет"},
    TMessageTexts{msWhyNothingRecorded, "nothing recorded", "ничего не записано"},
    TMessageTexts{msWhyRecordsMissingMappedFolder, "records %1 (%2), which does not exist",
                  "записана папка %1 (%2), которой нет"},
    TMessageTexts{msFaultOnLine, "line %1: %2", "строка %1: %2"},
    TMessageTexts{msFaultConditionNeverEnds, "a condition that never ends", "незакрытое условие"},
    TMessageTexts{msFaultStringNeverEnds, "a string that never ends", "незакрытая строка"},
    TMessageTexts{msFaultBlockNeverClosed, "a block that is never closed", "незакрытый блок"},
    TMessageTexts{msFaultNoLibraryFoldersBlock, "no \"libraryfolders\" block",
                  "нет блока \"libraryfolders\""},
    TMessageTexts{msFaultCloseWithoutBlock, "a '}' that closes no block",
                  "'}' без открытого блока"},
    TMessageTexts{msFaultBlockWithoutName, "a block without a name", "блок без имени"},
    TMessageTexts{msFaultBlocksTooDeep, "blocks nested too deeply",
                  "слишком глубокая вложенность блоков"},
    TMessageTexts{msFaultKeyWithoutValue, "a key without a value", "ключ без значения"},
    TMessageTexts{msFaultNulByte, "not a text file (a NUL byte)", "не текстовый файл (байт NUL)"},
    TMessageTexts{msFaultTextAfterDocumentEnd, "text after the document's end",
                  "текст после конца документа"},
    TMessageTexts{msFaultMoreThanOneDocument, "more than one document", "больше одного документа"},
    TMessageTexts{msFaultMoreTextAfterValue, "more text after a value",
                  "лишний текст после значения"},
    TMessageTexts{msFaultTabInIndentation, "a tab in the indentation", "табуляция в отступе"},
    TMessageTexts{msFaultNestedTooDeeply, "nested too deeply", "слишком глубокая вложенность"},
    TMessageTexts{msFaultPropertiesWithoutNode, "properties without a node", "свойства без узла"},
    TMessageTexts{msFaultSequenceNotAllowed, "a sequence where none may begin",
                  "последовательность там, где её быть не может"},
    TMessageTexts{msFaultComplexKey, "a complex key", "сложный ключ"},
    TMessageTexts{msFaultReservedCharacter, "a scalar that begins with a reserved character",
                  "скаляр начинается с зарезервированного символа"},
    TMessageTexts{msFaultMappingNotAllowed, "a mapping where none may begin",
                  "отображение там, где его быть не может"},
    TMessageTexts{msFaultOverIndentedInMapping, "a line indented more than the mapping it is in",
                  "строка с отступом больше, чем у её отображения"},
    TMessageTexts{msFaultKeyNotScalar, "a mapping key that is not a scalar",
                  "ключ отображения — не скаляр"},
    TMessageTexts{msFaultKeyWithoutColon, "a mapping key without ':'", "ключ отображения без ':'"},
    TMessageTexts{msFaultOverIndentedInSequence, "a line indented more than the sequence it is in",
                  "строка с отступом больше, чем у её последовательности"},
    TMessageTexts{msFaultQuotedNeverEnds, "a quoted scalar that never ends",
                  "незакрытый скаляр в кавычках"},
    TMessageTexts{msFaultUnknownEscape, "an unknown escape in a double-quoted scalar",
                  "неизвестная escape-последовательность в скаляре в двойных кавычках"},
    TMessageTexts{msFaultEscapeWithoutDigits, "an escape without its hexadecimal digits",
                  "escape-последовательность без шестнадцатеричных цифр"},
    TMessageTexts{msFaultEscapeNoCharacter, "an escape that is no character",
                  "escape-последовательность, которая не означает символа"},
    TMessageTexts{msFaultFlowNeverEnds, "a flow collection that never ends",
                  "незакрытая потоковая коллекция"},
    TMessageTexts{msFaultFlowWithoutComma, "a flow collection without ',' between its items",
                  "потоковая коллекция без ',' между элементами"},
};

}  // namespace

// The span refers to a constant with static storage, so it stays valid for the whole run and the
// caller has nothing to release.
std::span<const TMessageTexts> MessageTable() {
  return Table;
}

// The result owns its characters, so callers may pass views of temporaries such as
// std::to_string(line): these live until the end of the full expression that contains the call,
// and nothing returned refers to them.
std::string Say(TUserLanguage language, TMessage message,
                std::initializer_list<std::string_view> arguments) {
  // The enum value is the index: msUsage is 0 and reads the first entry, msTryHelp is 1 and reads
  // the second. There is no range check here, so a computed message must already be a valid
  // enumerator.
  const TMessageTexts& texts = Table[static_cast<std::size_t>(message)];
  // English is the fallback for any language value other than ulRussian.
  const std::string_view text =
      language == TUserLanguage::ulRussian ? texts.Russian : texts.English;
  // Gives the arguments an index operator and a size, which std::initializer_list lacks or offers
  // only in part. Only the views are copied, not the characters.
  const std::vector<std::string_view> filled(arguments);
  std::string said;
  // Enough for a text without placeholders; longer arguments simply make the string grow.
  said.reserve(text.size());
  // Goes through the text once, byte by byte. In UTF-8 the bytes of a non-ASCII character are all
  // 0x80 or above, so none of them can be mistaken for '%' or a digit in the Russian texts.
  for (std::size_t at = 0; at < text.size(); ++at) {
    // Becomes a zero-based argument number for '%' followed by a digit from 1 to 9, so "%2" gives
    // 1. Anything else gives filled.size(), which serves as "no placeholder here". The length test
    // comes before text[at + 1] is read, so a '%' at the very end is ordinary text. Only one digit
    // is taken: "%10" would be argument 1 followed by a "0".
    const std::size_t index =
        text[at] == '%' && at + 1 < text.size() && text[at + 1] >= '1' && text[at + 1] <= '9'
            ? static_cast<std::size_t>(text[at + 1] - '1')
            : filled.size();
    // Also false for a placeholder whose argument was not given: with one argument, "%2" has index
    // 1, which is not below 1, and so it stays visible in the result as "%2".
    if (index < filled.size()) {
      // The argument goes straight to the result and is not scanned again, so a folder named
      // "a%1b" keeps its name as it is.
      said += filled[index];
      // Skips the digit; the loop's own step then moves past the '%'. Without this the digit would
      // be printed after the argument.
      ++at;
    } else {
      said += text[at];
    }
  }
  return said;
}

// SayWhyNot computes messages from kinds, so both runs must have equal length. The check compares
// only the last kind's offset: adding a kind without its message stops the build, but two entries
// swapped within a run would still compile. The mapped-folder message stands after this run
// because it has no kind of its own and would shift the offsets.
static_assert(static_cast<std::size_t>(msWhyNothingRecorded) -
                      static_cast<std::size_t>(msWhyMissing) ==
                  static_cast<std::size_t>(TPlaceReasonKind::prNothingRecorded),
              "one message for each kind of reason, in the kinds' order");

// The same guard for SayLauncherFault: msFaultOnLine stands before the first fault message,
// outside the counted run. Here too only the end of the run is compared, so the order inside it
// has to be kept by hand.
static_assert(static_cast<std::size_t>(msFaultFlowWithoutComma) -
                      static_cast<std::size_t>(msFaultConditionNeverEnds) ==
                  static_cast<std::size_t>(TLauncherFault::lfFlowWithoutComma),
              "one message for each fault, in the faults' order");

std::string SayLauncherFault(TUserLanguage language, TLauncherFault fault, std::size_t line) {
  // The fault's value is the distance from the first fault message: lfFlowWithoutComma is 28, as
  // the assertion above ensures, and lands on msFaultFlowWithoutComma, 28 places after
  // msFaultConditionNeverEnds.
  const std::string what =
      Say(language, static_cast<TMessage>(static_cast<std::size_t>(msFaultConditionNeverEnds) +
                                          static_cast<std::size_t>(fault)));
  return line == 0 ? what : Say(language, msFaultOnLine, {std::to_string(line), what});
}

// An empty list of reasons gives an empty string. The caller puts the place's name and a colon in
// front.
std::string SayWhyNot(TUserLanguage language, std::span<const TPlaceReason> reasons) {
  std::string said;
  for (const TPlaceReason& reason : reasons) {
    // The separator goes before each reason but the first, so none trails at the end: prMissing
    // and prEmpty together give "missing; empty". This works because no reason's text is empty.
    if (!said.empty()) {
      said += "; ";
    }
    // The reasons' messages follow the kinds' order; one kind has a second form.
    const auto message = static_cast<TMessage>(static_cast<std::size_t>(msWhyMissing) +
                                               static_cast<std::size_t>(reason.Kind));
    // Count means something different for each kind: a limit, a number of libraries, a size in KiB
    // or MiB, or a line number. The named string also outlives the calls below that take a view of
    // it.
    const std::string count = std::to_string(reason.Count);
    // Each case passes the fields its message expects, in placeholder order. There is no default,
    // so compilers that warn about unhandled enumerators can point out a new kind; without a case
    // it would add nothing to the text.
    switch (reason.Kind) {
      case TPlaceReasonKind::prPastPlaceLimit:
      case TPlaceReasonKind::prPastGameFileLimit:
      case TPlaceReasonKind::prLauncherFileTooLarge:
        said += Say(language, message, {count});
        break;
      case TPlaceReasonKind::prPastLibraryLimit:
        // With Count 70 and Limit 64 the English text reads "lists 70 libraries: those past the
        // 64th were not looked at".
        said += Say(language, message, {count, std::to_string(reason.Limit)});
        break;
      case TPlaceReasonKind::prLibraryListUnparsable:
      case TPlaceReasonKind::prGameFileUnparsable:
        said +=
            Say(language, message,
                {SayLauncherFault(language, reason.Fault, static_cast<std::size_t>(reason.Count))});
        break;
      case TPlaceReasonKind::prLauncherFileUnreadable:
      case TPlaceReasonKind::prPrefixNotAbsolute:
        said += Say(language, message, {reason.Detail});
        break;
      case TPlaceReasonKind::prRegistryFileTooLarge:
        // The path must come first: %1 is the registry file and %2 its size, which the text gives
        // in MiB.
        said += Say(language, message, {reason.Path, count});
        break;
      case TPlaceReasonKind::prRegistryFileUnreadable:
        said += Say(language, message, {reason.Path, reason.Detail});
        break;
      case TPlaceReasonKind::prRecordsMissingFolder:
        // Detail, when present, is the local folder that the recorded path maps to, and the second
        // form shows both: "records C:\Torvane (/mnt/torvane), which does not exist". That message
        // lies outside the kinds' run, so it is named directly rather than computed.
        said += reason.Detail.empty()
                    ? Say(language, message, {reason.Path})
                    : Say(language, msWhyRecordsMissingMappedFolder, {reason.Path, reason.Detail});
        break;
      case TPlaceReasonKind::prMissing:
      case TPlaceReasonKind::prEmpty:
      case TPlaceReasonKind::prNoSystemReg:
      case TPlaceReasonKind::prNoPrefix:
      case TPlaceReasonKind::prLibraryNotAbsolute:
      case TPlaceReasonKind::prNotAbsolute:
      case TPlaceReasonKind::prHomeNotSet:
      case TPlaceReasonKind::prHomeNotAbsolute:
      case TPlaceReasonKind::prRecordsOffDrive:
      case TPlaceReasonKind::prNothingRecorded:
        // Of this group only the text for prRecordsOffDrive has a %1. The others have no
        // placeholder, so the path passed to them leaves no trace and one call serves them all.
        said += Say(language, message, {reason.Path});
        break;
    }
  }
  return said;
}

}  // namespace tarnwick
