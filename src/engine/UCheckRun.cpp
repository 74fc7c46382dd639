#include "engine/UCheckRun.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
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
#include "platform/UReadOnlyFile.h"

namespace tarnwick {

namespace {

constexpr std::array<std::string_view, 5> KnownSubfolders = {"bin", "Maps", "data", "UserMODs",
                                                             "UserCampaigns"};
constexpr std::array<std::string_view, 4> ScannedFolders = {"data", "UserMODs", "Maps",
                                                            "UserCampaigns"};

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
  // Where `\` is the separator, `/` is one too: every path the check forms from the folder
  // then has one kind of separator, as the system's own paths do.
  if constexpr (PathDelimiter != '/') {
    std::replace(folder.begin(), folder.end(), '/', PathDelimiter);
  }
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

TRunResult RunCheck(std::string_view gameDirText, const TRunOptions& options, TCheckEvents& events,
                    const TFileSystem& fileSystem) {
  const std::string gameDir(gameDirText);
  const TGameEdition edition = DetectEdition(gameDir, fileSystem);
  bool outcome = true;  // true: something found, or the run failed
  // A folder that is not there or cannot be read would give empty scans that look like a
  // clean installation: nothing is checked, and the one event says why.
  if (const TFolderCheck check = ExamineFolder(fileSystem, gameDir);
      check.State != TFolderState::fsUsable) {
    TRunResult result;
    result.Outcome = TRunOutcome::roIncomplete;
    result.Problems.push_back(GameFolderProblem(gameDir, check));
    events.GameFolderRefused(gameDir, check);
    return result;
  }
  auto checker = std::make_unique<TModChecker>(fileSystem);
  checker->SetEvents(&events, options.Details, options.Details && options.FileByFile);

  TRunResult result;
  std::optional<std::string> failure;  // why the run ended with an error
  try {
    const std::string exe = gameDir + PathDelimiter + "bin" + PathDelimiter + "VX_Game.exe";
    events.RunStarted(TRunHeader{gameDir, edition, ExecutableVersion(fileSystem, exe)});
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
    if (options.Details && options.FileByFile) {
      events.CollisionsFound(checker->FoundItems(), checker->Collisions());
    }
    events.RunSummarised(checker->FoundItems(), checker->Problems());
    outcome = !checker->FoundItems().empty();
  } catch (const std::exception& error) {
    // Reported by the closing event below; the reason is kept for whoever can show it.
    failure = error.what();
  } catch (...) {
    failure = "unexpected error";
  }
  result.Found = checker->FoundItems();
  result.Problems = checker->Problems();
  checker.reset();  // stops the read-ahead's helpers, also after an error, before going on
  if (failure) {
    result.Problems.push_back({TProblemKind::pkRunFailed, gameDir, std::move(*failure)});
    events.RunFailed(result.Problems);
    result.Outcome = TRunOutcome::roFailed;
  } else if (!result.Problems.empty()) {
    result.Outcome = TRunOutcome::roIncomplete;
  } else {
    result.Outcome = outcome ? TRunOutcome::roFound : TRunOutcome::roNothingFound;
  }
  return result;
}

}  // namespace tarnwick
