// One whole check run: header lines, the reference build, the four folder scans, the summary
// and the closing message box, written once against the little the run needs of a window.
// The Qt window and the console check both drive this same code; it knows neither.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/UCheckReport.h"
#include "engine/UModChecker.h"
#include "engine/UTypes.h"

namespace tarnwick {

enum class TMessageIcon { miError, miInformation };

// The memo's lines: the whole text can be replaced, one line can be appended at the end.
class TMemoLines {
 public:
  virtual ~TMemoLines() = default;
  virtual void SetText(std::string_view text) = 0;
  virtual void Append(std::string_view line) = 0;
};

// What the run needs of its window.
class TCheckWindow {
 public:
  virtual ~TCheckWindow() = default;
  virtual TMemoLines& MemoLines() = 0;
  // Lets the window handle what is waiting (painting, moving, resizing) before going on.
  virtual void ProcessPendingMessages() = 0;
  // Modal, owned by the window, with an OK button.
  virtual void ShowMessageBox(std::string_view text, std::string_view caption,
                              TMessageIcon icon) = 0;
};

// How a run ended, for front ends that report it (the console's exit status): nothing found,
// items found, or a check whose verdicts cannot be trusted whole: it got through but could
// not read all it must (see TRunResult::Problems), or it ended with an error.
enum class TRunOutcome { roNothingFound, roFound, roIncomplete, roFailed };

struct TRunResult {
  TRunOutcome Outcome = TRunOutcome::roFailed;
  TStringList Found;  // the items found to modify the game, in order (so far, when it failed)
  std::vector<TCheckProblem> Problems;  // what the check could not read (so far)
};

struct TRunOptions {
  // Each verdict line is followed by a line saying why.
  bool Explain = false;
  // Also receives every event of the run, with the details of each verdict; may be null.
  TCheckEvents* Observer = nullptr;
  // How far the archives are read ahead of the check (fuzzers ask for few threads and bytes).
  TReadAhead::TLimits ReadAhead = TArchiveReadAhead::DefaultLimits;
  // How much of an archive's directory is held at once (fuzzers ask for a few bytes).
  std::size_t DirectoryWindow = TZipWindows::DefaultBytes;
};

// The folder text as the Check button passes it on: one trailing separator removed, then at
// most one known subfolder tail ("bin", "Maps", "data", "UserMODs", "UserCampaigns").
std::string NormalizeGameFolder(std::string_view text);

// The memo's seven banner lines, each followed by the platform's line break.
std::string MakeBanner();

class TCheckRun {
 public:
  // The installation's folders are read through `fileSystem`, which must outlive the run.
  TCheckRun(TCheckWindow& window, std::string banner,
            const TFileSystem& fileSystem = SystemFileSystem());

  const std::string& Banner() const { return FBanner; }

  // Performs one whole run on `gameDir`. A folder that cannot be checked gets one line after
  // the banner and the error box, and nothing is checked. What the check could not read is
  // named after the summary, and the error box says the check is incomplete. Errors inside
  // the run's protected part end it with the error line and the error box; errors before it
  // (or while the error line is written) are raised to the caller, with no box shown.
  TRunResult RunCheck(std::string_view gameDir, const TRunOptions& options = {});

 private:
  TCheckWindow& FWindow;
  std::string FBanner;
  const TFileSystem& FFileSystem;
};

}  // namespace tarnwick
