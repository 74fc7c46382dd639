#include "engine/URunSession.h"

#include <cstdio>
#include <exception>
#include <utility>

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

TRunSession::TRunSession(std::string banner, TClock clock)
    : FCheckRun(*this, std::move(banner)), FClock(std::move(clock)) {}

TRunSession::~TRunSession() = default;

void TRunSession::Button1Click() {
  if (FRunning) {
    return;  // the button is disabled during a run; a direct call must not nest runs either
  }
  const TRunningState running(*this);
  FCheckRun.RunCheck(NormalizeGameFolder(ReadFolderText()));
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

void TRunSession::ProcessPendingMessages() {
  const auto now = FClock();
  if (FEventsProcessed && now - FEventsProcessedAt < EventsInterval) {
    return;
  }
  FlushPendingLines();
  ProcessPendingEvents();
  FEventsProcessedAt = FClock();
  FEventsProcessed = true;
}

void TRunSession::ShowMessageBox(std::string_view text, std::string_view caption,
                                 TMessageIcon icon) {
  FlushPendingLines();
  ShowBox(text, caption, icon);
}

void TRunSession::SetText(std::string_view text) {
  FPendingLines.clear();
  ReplaceMemoText(text);
  FEventsProcessed = false;
}

void TRunSession::Append(std::string_view line) {
  FPendingLines.emplace_back(line);
}

void TRunSession::FlushPendingLines() {
  if (FPendingLines.empty()) {
    return;
  }
  AppendMemoLines(FPendingLines);
  FPendingLines.clear();
}

}  // namespace tarnwick
