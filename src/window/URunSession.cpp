#include "window/URunSession.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <utility>

#include "engine/UCheckRun.h"
#include "engine/UTorvaneLocate.h"
#include "platform/URegistry.h"
#include "window/UFormDesign.h"

namespace tarnwick {

std::string DescribeCurrentError() {
  try {
    throw;
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "Неизвестная ошибка";
  }
}

void WriteErrorToStderr(const char* message) noexcept {
  std::fputs(message, stderr);
  std::fputc('\n', stderr);
}

// Marks a run: the edit and the button are disabled for as long as it lasts, and enabled
// again however it ends, after the last lines have reached the memo.
class TRunSession::TRunningState {
 public:
  explicit TRunningState(TRunSession& session) : FSession(session) {
    FSession.FRunning = true;
    FSession.EnableRunControls(false);
  }
  TRunningState(const TRunningState&) = delete;
  TRunningState& operator=(const TRunningState&) = delete;
  ~TRunningState() {
    try {
      FSession.FlushPendingLines();
    } catch (...) {
      // Only memory can fail here; the controls must come back all the same.
    }
    FSession.EnableRunControls(true);
    FSession.FRunning = false;
  }

 private:
  TRunSession& FSession;
};

TRunSession::TRunSession(TClock clock) : FBanner(MakeBanner()), FClock(std::move(clock)) {}

TRunSession::~TRunSession() = default;

void TRunSession::FormCreate() {
  const std::vector<TRegistryPlace> places = SystemRegistryPlaces();
  if (const std::optional<TFoundInstallation> found = FindInstallation(places)) {
    WriteFolderText(found->Folder);
  }
}

void TRunSession::Button1Click() {
  if (FRunning) {
    return;  // the button is disabled during a run; a direct call must not nest runs either
  }
  const TRunningState running(*this);
  RunCheck(NormalizeGameFolder(ReadFolderText()));
}

void TRunSession::RunCheck(std::string_view gameDir) {
  FPendingLines.clear();
  ReplaceMemoText(FBanner);
  TReportLines lines([this](std::string_view line) { Log(line); }, false);
  TPacedEvents events(
      lines,
      [this] {
        FlushPendingLines();
        ProcessPendingEvents();
      },
      FClock, EventsInterval);
  const TRunResult result = tarnwick::RunCheck(gameDir, {}, events);
  FlushPendingLines();
  const TClosingMessage message = ClosingMessage(result);
  ShowBox(message.Text, message.Caption, message.Icon);
}

void TRunSession::Log(std::string_view text) {
  FPendingLines.emplace_back(text);
}

void TRunSession::HandleButton1Click() noexcept {
  RunGuarded([this] { Button1Click(); });
  if (FCloseRequested && !FRunning) {
    FCloseRequested = false;
    RunGuarded([this] { CloseWindow(); });
  }
}

bool TRunSession::CloseQuery() {
  if (FRunning) {
    FCloseRequested = true;
    return false;
  }
  return true;
}

void TRunSession::ShowCurrentError() noexcept {
  try {
    ShowBox(DescribeCurrentError(), ApplicationTitle, TMessageIcon::miError);
  } catch (...) {
    WriteErrorToStderr("Tarnwick: an error could not be shown");
  }
}

void TRunSession::FlushPendingLines() {
  if (FPendingLines.empty()) {
    return;
  }
  AppendMemoLines(FPendingLines);
  FPendingLines.clear();
}

}  // namespace tarnwick
