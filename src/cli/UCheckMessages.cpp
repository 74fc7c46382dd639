#include "cli/UCheckMessages.h"

#include <array>
#include <vector>

namespace tarnwick {

namespace {

using enum TMessage;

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
    TMessageTexts{msRegistry, "registry", "реестр"},
    TMessageTexts{msPressAnyKey, "Press any key to close this window.",
                  "Нажмите любую клавишу, чтобы закрыть это окно."},
};

}  // namespace

std::span<const TMessageTexts> MessageTable() {
  return Table;
}

std::string Say(TUserLanguage language, TMessage message,
                std::initializer_list<std::string_view> arguments) {
  const TMessageTexts& texts = Table[static_cast<std::size_t>(message)];
  const std::string_view text =
      language == TUserLanguage::ulRussian ? texts.Russian : texts.English;
  const std::vector<std::string_view> filled(arguments);
  std::string said;
  said.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const std::size_t index =
        text[at] == '%' && at + 1 < text.size() && text[at + 1] >= '1' && text[at + 1] <= '9'
            ? static_cast<std::size_t>(text[at + 1] - '1')
            : filled.size();
    if (index < filled.size()) {
      said += filled[index];
      ++at;
    } else {
      said += text[at];
    }
  }
  return said;
}

}  // namespace tarnwick
