#include "engine/UCheckRun.h"

#include <array>
#include <cstdio>
#include <memory>

#include "engine/UModChecker.h"
#include "engine/UTorvaneLocate.h"
#include "platform/UFileSystem.h"
#include "platform/UFileVersion.h"
#include "platform/UText.h"

namespace tarnwick {

namespace {

constexpr std::array<std::string_view, 5> KnownSubfolders = {"bin", "Maps", "data", "UserMODs",
                                                             "UserCampaigns"};
constexpr std::array<std::string_view, 4> ScannedFolders = {"data", "UserMODs", "Maps",
                                                            "UserCampaigns"};

constexpr std::string_view UnknownText = "Неизвестна";
constexpr std::string_view FoundHeading = " Файли/папки модифицирующие Torvane:";
constexpr std::string_view NotFoundLine = " Файли/папки модифицирующие Torvane не найдены";
constexpr std::string_view FailedLine = " Проверка завершена с ошибками (см. выше)";
constexpr std::string_view BoxCaption = "Проверка завершена";
constexpr std::string_view FoundBoxText = "Найдены файли/папки модифицирующие Torvane (см. логи).";
constexpr std::string_view NotFoundBoxText = "Файли/папки модифицирующие Torvane не найдены.";

// A header line: " * <name>: <value>".
std::string HeaderLine(std::string_view name, std::string_view value) {
  return " * " + std::string(name) + ": " + std::string(value);
}

std::string ExecutableVersionText(const std::string& gameDir) {
  const std::string path = gameDir + PathDelimiter + "bin" + PathDelimiter + "VX_Game.exe";
  const auto version = ReadFileVersion(path);
  if (!version) {
    return std::string(UnknownText);
  }
  char text[4 * 6 + 1];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned{(*version)[0]}, unsigned{(*version)[1]},
                unsigned{(*version)[2]}, unsigned{(*version)[3]});
  return text;
}

}  // namespace

std::string_view EditionLabel(TGameEdition edition) {
  switch (edition) {
    case TGameEdition::geBase:
      return "Torvane";
    case TGameEdition::geAddon1:
      return "Torvane - Таврелон";
    case TGameEdition::geAddon2:
      return "Torvane - Мирдаска";
    case TGameEdition::geUnknown:
      break;
  }
  return UnknownText;
}

std::string NormalizeGameFolder(std::string_view text) {
  std::string folder(text);
  if (!folder.empty() && folder.back() == PathDelimiter) {
    folder.pop_back();
  }
  for (const std::string_view subfolder : KnownSubfolders) {
    const std::string tail = PathDelimiter + std::string(subfolder);
    if (EndsWithNoCase(folder, tail)) {
      folder.erase(folder.size() - tail.size());
      break;
    }
  }
  return folder;
}

std::string MakeBanner() {
  constexpr std::array<std::string_view, 7> lines = {
      "Tarnwick",
      "Version :  " TARNWICK_VERSION_TEXT,
      "",
      "Находит файлы и папки, которые изменяют стандартное содержимое Torvane.",
      "О неполадках сообщайте в трекер задач проекта Tarnwick.",
      "",
      ""};
  std::string banner;
  for (const std::string_view line : lines) {
    banner += line;
    banner += LineBreak;
  }
  return banner;
}

TCheckRun::TCheckRun(TCheckWindow& window, std::string banner)
    : FWindow(window), FBanner(std::move(banner)) {}

void TCheckRun::Log(std::string_view text) {
  FLog->Append(text);
  FWindow.ProcessPendingMessages();
}

TRunOutcome TCheckRun::RunCheck(std::string_view gameDirText) {
  const std::string gameDir(gameDirText);
  const std::string_view editionLabel = EditionLabel(DetectEdition(gameDir));
  bool outcome = true;  // true: something found, or the run failed
  TMemoLines& memo = FWindow.MemoLines();
  memo.SetText(FBanner);
  FLog = &memo;
  auto checker = std::make_unique<TModChecker>();
  checker->SetOnLog([this](std::string_view text) { Log(text); });

  bool failed = false;
  try {
    FLog->Append(HeaderLine("Версия Torvane", editionLabel));
    FLog->Append(HeaderLine("Версия exe-файла", ExecutableVersionText(gameDir)));
    FLog->Append("");
    checker->BuildReferenceSet(gameDir + PathDelimiter + "data");
    for (const std::string_view folder : ScannedFolders) {
      checker->ScanFolder(gameDir + PathDelimiter + std::string(folder));
    }
    FLog->Append("");
    FLog->Append("");
    if (!checker->FoundItems().empty()) {
      FLog->Append(FoundHeading);
      for (const std::string& item : checker->FoundItems()) {
        FLog->Append("   " + item);
      }
      outcome = true;
    } else {
      FLog->Append(NotFoundLine);
      outcome = false;
    }
  } catch (...) {
    // Whatever went wrong is reported by the closing lines below; its message is not shown.
    failed = true;
  }
  if (failed) {
    FLog->Append("");
    FLog->Append("");
    FLog->Append(FailedLine);
  }
  checker.reset();

  FWindow.ShowMessageBox(outcome ? FoundBoxText : NotFoundBoxText, BoxCaption,
                         outcome ? TMessageIcon::miError : TMessageIcon::miInformation);
  if (failed) {
    return TRunOutcome::roFailed;
  }
  return outcome ? TRunOutcome::roFound : TRunOutcome::roNothingFound;
}

}  // namespace tarnwick
