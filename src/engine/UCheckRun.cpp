#include "engine/UCheckRun.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/UCheckReport.h"
#include "engine/UModChecker.h"
#include "engine/UTorvaneLocate.h"
#include "platform/UCaseFold.h"
#include "platform/UFileSystem.h"
#include "platform/UFileVersion.h"
#include "platform/ULineBreak.h"
#include "platform/UReadOnlyFile.h"

namespace tarnwick {

namespace {

constexpr std::array<std::string_view, 5> KnownSubfolders = {"bin", "Maps", "data", "UserMODs",
                                                             "UserCampaigns"};
constexpr std::array<std::string_view, 4> ScannedFolders = {"data", "UserMODs", "Maps",
                                                            "UserCampaigns"};

constexpr std::string_view BoxCaption = "Проверка завершена";
constexpr std::string_view FoundBoxText = "Найдены файли/папки модифицирующие Torvane (см. логи).";
constexpr std::string_view NotFoundBoxText = "Файли/папки модифицирующие Torvane не найдены.";
// A check that could not read all it must says so, never that mods were found or not.
constexpr std::string_view IncompleteBoxText = "Проверка неполная (см. логи).";
constexpr std::string_view FailedBoxText = "Проверка завершена с ошибками (см. логи).";
constexpr std::string_view NotCheckedBoxText = "Папка не проверена (см. логи).";

// The memo's line for a game folder that cannot be checked.
std::string GameFolderLine(const std::string& gameDir, const TFolderCheck& check) {
  switch (check.State) {
    case TFolderState::fsUsable:
      break;
    case TFolderState::fsMissing:
      return gameDir.empty() ? " Папка не указана" : " Папка не найдена: " + gameDir;
    case TFolderState::fsNotAFolder:
      return " Это не папка: " + gameDir;
    case TFolderState::fsUnreadable:
      return " Папка не читается: " + gameDir + " (" + check.Reason + ")";
  }
  return {};
}

// The run's events go to the report's lines and to the caller's listener; after each of the
// checker's events the window handles what is waiting.
class TRunEvents final : public TCheckEvents {
 public:
  TRunEvents(TCheckEvents& lines, TCheckEvents* observer, TCheckWindow& window)
      : FLines(lines), FObserver(observer), FWindow(window) {}

  void RunStarted(const TRunHeader& header) override { Both(&TCheckEvents::RunStarted, header); }
  void StockArchiveScanning(std::string_view path) override {
    Both(&TCheckEvents::StockArchiveScanning, path);
    FWindow.ProcessPendingMessages();
  }
  void StockArchiveRead(const TStockArchive& archive) override {
    Both(&TCheckEvents::StockArchiveRead, archive);
  }
  void ReferenceSetBuilt() override {
    Both(&TCheckEvents::ReferenceSetBuilt);
    FWindow.ProcessPendingMessages();
  }
  void ItemJudged(const TItemVerdict& item) override {
    Both(&TCheckEvents::ItemJudged, item);
    FWindow.ProcessPendingMessages();
  }
  void RunSummarised(std::span<const std::string> found,
                     std::span<const TCheckProblem> problems) override {
    Both(&TCheckEvents::RunSummarised, found, problems);
  }
  void RunFailed(std::span<const TCheckProblem> problems) override {
    Both(&TCheckEvents::RunFailed, problems);
  }

 private:
  template <typename TMethod, typename... TArgs>
  void Both(TMethod method, const TArgs&... args) {
    (FLines.*method)(args...);
    if (FObserver != nullptr) {
      (FObserver->*method)(args...);
    }
  }

  TCheckEvents& FLines;
  TCheckEvents* FObserver;
  TCheckWindow& FWindow;
};

// The file version of the game's executable; unknown when it cannot be opened.
std::optional<std::array<std::uint16_t, 4>> ExecutableVersion(const TFileSystem& fileSystem,
                                                              std::string_view path) {
  try {
    return ReadFileVersion(*fileSystem.OpenFile(path));  // reading never throws
  } catch (const TFileError&) {
    return std::nullopt;
  }
}

}  // namespace

std::string NormalizeGameFolder(std::string_view text) {
  std::string folder(text);
  if (!folder.empty() && IsPathDelimiter(folder.back())) {
    folder.pop_back();
  }
  for (const std::string_view subfolder : KnownSubfolders) {
    if (folder.size() > subfolder.size() &&
        IsPathDelimiter(folder[folder.size() - subfolder.size() - 1]) &&
        EndsWithNoCase(folder, subfolder)) {
      folder.erase(folder.size() - subfolder.size() - 1);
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

TCheckRun::TCheckRun(TCheckWindow& window, std::string banner, const TFileSystem& fileSystem)
    : FWindow(window), FBanner(std::move(banner)), FFileSystem(fileSystem) {}

TRunResult TCheckRun::RunCheck(std::string_view gameDirText, const TRunOptions& options) {
  const std::string gameDir(gameDirText);
  const TGameEdition edition = DetectEdition(gameDir, FFileSystem);
  bool outcome = true;  // true: something found, or the run failed
  TMemoLines& memo = FWindow.MemoLines();
  memo.SetText(FBanner);
  // A folder that is not there or cannot be read would give empty scans that look like a
  // clean installation: nothing is checked, and the one line says why.
  if (const TFolderCheck check = ExamineFolder(FFileSystem, gameDir);
      check.State != TFolderState::fsUsable) {
    TRunResult result;
    result.Outcome = TRunOutcome::roIncomplete;
    result.Problems.push_back({TProblemKind::pkGameFolder, gameDir, FolderProblem(check)});
    memo.Append(GameFolderLine(gameDir, check));
    if (options.Observer != nullptr) {
      options.Observer->RunFailed(result.Problems);
    }
    FWindow.ShowMessageBox(NotCheckedBoxText, BoxCaption, TMessageIcon::miError);
    return result;
  }
  TReportLines lines([&memo](std::string_view line) { memo.Append(line); }, options.Explain);
  TRunEvents events(lines, options.Observer, FWindow);
  auto checker = std::make_unique<TModChecker>(FFileSystem);
  checker->SetEvents(&events, options.Explain || options.Observer != nullptr);

  TRunResult result;
  bool failed = false;
  try {
    const std::string exe = gameDir + PathDelimiter + "bin" + PathDelimiter + "VX_Game.exe";
    events.RunStarted(TRunHeader{gameDir, edition, ExecutableVersion(FFileSystem, exe)});
    const std::string dataDir = gameDir + PathDelimiter + "data";
    std::vector<std::string> dirs;
    for (const std::string_view folder : ScannedFolders) {
      dirs.push_back(gameDir + PathDelimiter + std::string(folder));
    }
    // The archives are read ahead of the check by helper threads; the lines are written here,
    // on the caller's thread, in the same order as ever.
    checker->SetDirectoryWindow(options.DirectoryWindow);
    checker->StartReadAhead(dataDir, dirs, options.ReadAhead);
    checker->BuildReferenceSet(dataDir);
    for (const std::string& dir : dirs) {
      checker->ScanFolder(dir);
    }
    events.RunSummarised(checker->FoundItems(), checker->Problems());
    outcome = !checker->FoundItems().empty();
  } catch (...) {
    // Whatever went wrong is reported by the closing lines below; its message is not shown.
    failed = true;
  }
  result.Found = checker->FoundItems();
  result.Problems = checker->Problems();
  checker.reset();  // stops the read-ahead's helpers, also after an error, before going on
  if (failed) {
    events.RunFailed(result.Problems);
  }

  if (failed) {
    FWindow.ShowMessageBox(FailedBoxText, BoxCaption, TMessageIcon::miError);
  } else if (!result.Problems.empty()) {
    FWindow.ShowMessageBox(IncompleteBoxText, BoxCaption, TMessageIcon::miError);
  } else {
    FWindow.ShowMessageBox(outcome ? FoundBoxText : NotFoundBoxText, BoxCaption,
                           outcome ? TMessageIcon::miError : TMessageIcon::miInformation);
  }
  if (failed) {
    result.Outcome = TRunOutcome::roFailed;
  } else if (!result.Problems.empty()) {
    result.Outcome = TRunOutcome::roIncomplete;
  } else {
    result.Outcome = outcome ? TRunOutcome::roFound : TRunOutcome::roNothingFound;
  }
  return result;
}

}  // namespace tarnwick
