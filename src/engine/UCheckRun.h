// One whole check run: the header, the reference build, the four folder scans and the
// summary, raised as the check's typed events to whoever listens (the report's lines, the
// JSON document, a window's memo), and how the run ended. Knows no window and no console:
// the closing message is ClosingMessage of the result, the banner and the memo are the
// windows'.
#pragma once

#include <string>
#include <string_view>

#include "engine/UArchiveReadAhead.h"
#include "engine/UCheckReport.h"
#include "platform/UFileSystem.h"

namespace tarnwick {

struct TRunOptions {
  // Each verdict carries what it rests on (the report's explanations and the JSON document
  // need it): every add-on's directory is then read to its end.
  bool Details = false;
  // With the details, file by file too: the stock archives' file paths are kept, each modifying
  // item's files are compared with them, and the collisions among those items are raised before
  // the summary. A window, which shows only the reasons, is spared that work and its memory.
  bool FileByFile = true;
  // How far the archives are read ahead of the check (fuzzers ask for few threads and bytes).
  TReadAhead::TLimits ReadAhead = TArchiveReadAhead::DefaultLimits;
  // How much of an archive's directory is held at once (fuzzers ask for a few bytes).
  std::size_t DirectoryWindow = TZipWindows::DefaultBytes;
};

// The folder text as the Check button passes it on: on Windows every `/` made `\`, then one
// trailing separator removed, then at most one known subfolder tail ("bin", "Maps", "data",
// "UserMODs", "UserCampaigns").
std::string NormalizeGameFolder(std::string_view text);

// Performs one whole run on `gameDir`, its folders read through `fileSystem`, raising every
// event to `events`. A folder that cannot be checked gives GameFolderRefused and nothing
// else. Errors inside the run's protected part (an event that raises, exhausted memory) end
// it with RunFailed, the error's message kept as the last of the result's problems
// (pkRunFailed); errors before it, or raised by RunFailed itself, reach the caller.
TRunResult RunCheck(std::string_view gameDir, const TRunOptions& options, TCheckEvents& events,
                    const TFileSystem& fileSystem = SystemFileSystem());

}  // namespace tarnwick
