#include "window/URunSession.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <utility>

#include "engine/UCheckRun.h"
#include "engine/UTorvaneLocate.h"
#include "platform/ULineBreak.h"
#include "platform/URegistry.h"
#include "window/UFormDesign.h"
#include "window/UForwardingEvents.h"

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

// The run's events on their way to the report's lines: each verdict's reason is noted for the
// memo's line its verdict line takes.
class TRunSession::TReasonEvents final : public TForwardingEvents {
 public:
  TReasonEvents(TRunSession& session, TCheckEvents& inner)
      : TForwardingEvents(inner), FSession(session) {}

  void ItemJudged(const TItemVerdict& item) override {
    TLineReason reason;
    reason.Line = FSession.FBannerLines + FSession.FLoggedLines;
    AppendExplanation(reason.Text, item);
    TForwardingEvents::ItemJudged(item);
    // Only once the line is made: a verdict whose line failed leaves its place to the next.
    FSession.FReasons.push_back(std::move(reason));
  }

 private:
  TRunSession& FSession;
};

namespace {

// How many lines `text` holds, each ended by the platform's line break.
std::size_t CountLines(std::string_view text) {
  std::size_t lines = 0;
  for (std::size_t at = text.find(LineBreak); at != std::string_view::npos;
       at = text.find(LineBreak, at + LineBreak.size())) {
    ++lines;
  }
  return lines;
}

}  // namespace

TRunSession::TRunSession(TClock clock)
    : FBanner(MakeBanner()), FClock(std::move(clock)), FBannerLines(CountLines(FBanner)) {}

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
  ForgetReasons();
  ReplaceMemoText(FBanner);
  TReportLines lines([this](std::string_view line) { Log(line); }, false);
  TReasonEvents reasons(*this, lines);
  TPacedEvents events(
      reasons,
      [this] {
        FlushPendingLines();
        ProcessPendingEvents();
      },
      FClock, EventsInterval);
  // The details give each verdict its reason; the memo's lines are the same without them. The
  // status bar shows no file-by-file counts, so the window does not compare file by file.
  TRunOptions options;
  options.Details = true;
  options.FileByFile = false;
  const TRunResult result = tarnwick::RunCheck(gameDir, options, events);
  FlushPendingLines();
  const TClosingMessage message = ClosingMessage(result);
  ShowBox(message.Text, message.Caption, message.Icon);
}

void TRunSession::Log(std::string_view text) {
  FPendingLines.emplace_back(text);
  ++FLoggedLines;
}

void TRunSession::MemoCaretMoved(std::size_t line) {
  const auto found = std::lower_bound(
      FReasons.begin(), FReasons.end(), line,
      [](const TLineReason& reason, std::size_t wanted) { return reason.Line < wanted; });
  if (found == FReasons.end() || found->Line != line) {
    ForgetShownReason();
    return;
  }
  if (FShowingReason && FShownLine == line) {
    return;
  }
  ShowStatusText(found->Text);
  FShowingReason = true;
  FShownLine = line;
}

void TRunSession::ForgetShownReason() {
  if (FShowingReason) {
    ShowStatusText({});
    FShowingReason = false;
  }
}

void TRunSession::ForgetReasons() {
  FReasons.clear();
  FLoggedLines = 0;
  ForgetShownReason();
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
