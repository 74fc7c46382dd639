// A window's runs through the session, against a front end that records what the session
// asks of it and a clock the test moves: the controls around runs that end in every way (the
// one table of them: each window's tests show only that its own controls follow the
// session), the memo's batches and the handling of pending events, clicks and closes during a
// run, and the status bar following the memo's caret.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/UFileSystem.h"
#include "support/UTempFolder.h"
#include "support/UZipWriter.h"
#include "window/UFormDesign.h"
#include "window/URunSession.h"

namespace tarnwick::test {
namespace {

using namespace std::chrono_literals;

class TRecordingWindow final : public TRunSession {
 public:
  explicit TRecordingWindow(std::chrono::milliseconds step)
      : TRunSession([this, step] { return FNow += step; }) {}

  std::string FFolder;
  std::string FMemo;                // lines ending with a line feed
  std::vector<std::string> FCalls;  // what was asked of the window, in order
  int FEventsProcessed = 0;
  std::function<void()> FOnEvents;  // runs inside the handling of pending events
  std::function<void()> FOnReplace;
  std::function<void()> FOnAppend;
  std::function<void(std::string_view caption)> FOnBox;
  std::string FStatus;
  int FStatusShown = 0;  // how many times the status bar's text was set

  // The memo's lines, without their line breaks.
  std::vector<std::string> MemoLines() const {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = FMemo.find('\n'); end != std::string::npos;
         start = end + 1, end = FMemo.find('\n', start)) {
      std::string line = FMemo.substr(start, end - start);
      if (line.ends_with('\r')) {
        line.pop_back();
      }
      lines.push_back(std::move(line));
    }
    return lines;
  }

 protected:
  std::string ReadFolderText() override { return FFolder; }
  void WriteFolderText(std::string_view folder) override { FFolder = folder; }
  void EnableRunControls(bool enabled) noexcept override {
    FCalls.push_back(enabled ? "enable" : "disable");
  }
  void ReplaceMemoText(std::string_view text) override {
    if (FOnReplace) {
      FOnReplace();
    }
    FCalls.push_back("replace");
    FMemo = text;
  }
  void AppendMemoLines(std::span<const std::string> lines) override {
    if (FOnAppend) {
      FOnAppend();
    }
    FCalls.push_back("append");
    for (const std::string& line : lines) {
      FMemo += line + '\n';
    }
  }
  void ProcessPendingEvents() override {
    ++FEventsProcessed;
    if (FOnEvents) {
      FOnEvents();
    }
  }
  void ShowBox(std::string_view text, std::string_view caption, TMessageIcon icon) override {
    FCalls.push_back("box " + std::string(caption) + ": " + std::string(text) +
                     (icon == TMessageIcon::miError ? " (error)" : " (information)"));
    if (FOnBox) {
      FOnBox(caption);
    }
  }
  void CloseWindow() override { FCalls.push_back("close"); }
  void ShowStatusText(std::string_view text) override {
    FStatus = text;
    ++FStatusShown;
  }

 private:
  std::chrono::steady_clock::time_point FNow;
};

const std::string FoundBox =
    "box Проверка завершена: Найдены файли/папки модифицирующие Torvane (см. логи). (error)";
const std::string FailedBox =
    "box Проверка завершена: Проверка завершена с ошибками (см. логи). (error)";

// An installation whose check writes many lines: one stock archive and 40 add-ons.
class RunSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FGame.WriteFile("data/data.pak", MakeZip({"GameMechanics/a.xdb"}));
    for (int i = 0; i < 40; ++i) {
      FGame.WriteFile("UserMODs/mod" + std::to_string(i) + ".pak", MakeZip({"GameMechanics/b"}));
    }
  }
  TTempFolder FGame;
};

// Lines reach the memo in batches when pending events are handled, at most once per interval
// (and at once in each run), and all of them before the closing box; each run starts from the
// banner again.
TEST_F(RunSessionTest, FeedsTheMemoInBatchesBetweenEvents) {
  TRecordingWindow everyLine(TRunSession::EventsInterval + 1ms);
  everyLine.FFolder = FGame.Path() + PathDelimiter;
  std::size_t shownWhenEventsHandled = 0;
  everyLine.FOnEvents = [&] { shownWhenEventsHandled = everyLine.FMemo.size(); };
  everyLine.HandleButton1Click();
  const std::string report = everyLine.FMemo;
  EXPECT_TRUE(report.starts_with(everyLine.Banner() + " * Версия Torvane: "));
  // The clock passes the interval on every line: events after each checker line (at least
  // the 40 verdict lines), with the memo up to date each time.
  EXPECT_GE(everyLine.FEventsProcessed, 40);
  EXPECT_EQ(shownWhenEventsHandled, report.rfind("\n\n\n") + 1);  // up to the last verdict

  TRecordingWindow frozen(0ms);
  frozen.FFolder = FGame.Path();
  std::vector<std::size_t> memoWhenEventsHandled;
  frozen.FOnEvents = [&] { memoWhenEventsHandled.push_back(frozen.FMemo.size()); };
  frozen.FOnBox = [&](std::string_view) { EXPECT_EQ(frozen.FMemo, report); };
  frozen.HandleButton1Click();
  frozen.HandleButton1Click();
  // A clock that never moves: events once per run, on its first checker line; the rest of
  // the lines in one batch before the box.
  ASSERT_EQ(memoWhenEventsHandled.size(), 2u);
  EXPECT_EQ(frozen.FMemo, report);
  const std::vector<std::string> oneRun = {"disable", "replace", "append",
                                           "append",  FoundBox,  "enable"};
  std::vector<std::string> twoRuns = oneRun;
  twoRuns.insert(twoRuns.end(), oneRun.begin(), oneRun.end());
  EXPECT_EQ(frozen.FCalls, twoRuns);
}

// However a run ends, the controls are disabled first and enabled last, after the memo has
// every line the run wrote; an error inside the run ends it with the error line and the error
// box, one that leaves the run is shown by the default handling, and nothing escapes the
// click.
TEST_F(RunSessionTest, ControlsComeBackAfterEveryEndOfARun) {
  enum class TFault { fNone, fMemoMidRun, fEventsMidRun, fMemoReset, fNoStdException, fBox };
  struct TCase {
    const char* FName;
    TFault FFault;
    std::vector<std::string> FCalls;
  };
  const std::vector<TCase> cases = {
      {"a whole run",
       TFault::fNone,
       {"disable", "replace", "append", "append", FoundBox, "enable"}},
      // The lines of the batch that failed reach the memo with the next one.
      {"the memo fails mid-run",
       TFault::fMemoMidRun,
       {"disable", "replace", "append", FailedBox, "enable"}},
      {"handling events fails mid-run",
       TFault::fEventsMidRun,
       {"disable", "replace", "append", "append", FailedBox, "enable"}},
      {"the memo cannot be reset",
       TFault::fMemoReset,
       {"disable", "enable", "box Tarnwick: память (error)"}},
      {"an error that is no std::exception",
       TFault::fNoStdException,
       {"disable", "enable", "box Tarnwick: Неизвестная ошибка (error)"}},
      {"the closing box fails",
       TFault::fBox,
       {"disable", "replace", "append", "append", FoundBox, "enable",
        "box Tarnwick: no box (error)"}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.FName);
    TRecordingWindow window(0ms);
    window.FFolder = FGame.Path();
    bool disabledThroughout = true;
    bool failed = false;
    const auto midRun = [&](TFault fault) {
      disabledThroughout = disabledThroughout && window.IsRunning() &&
                           window.FCalls.front() == "disable" && window.FCalls.back() != "enable";
      if (test.FFault == fault && !failed) {
        failed = true;
        throw std::runtime_error("failed mid-run");
      }
    };
    window.FOnAppend = [&] { midRun(TFault::fMemoMidRun); };
    window.FOnEvents = [&] { midRun(TFault::fEventsMidRun); };
    window.FOnReplace = [&] {
      if (test.FFault == TFault::fMemoReset) {
        throw std::runtime_error("память");
      }
      if (test.FFault == TFault::fNoStdException) {
        throw 42;
      }
    };
    window.FOnBox = [&](std::string_view caption) {
      if (test.FFault == TFault::fBox && caption != ApplicationTitle) {
        throw std::runtime_error("no box");
      }
    };

    window.HandleButton1Click();

    EXPECT_EQ(window.FCalls, test.FCalls);
    EXPECT_TRUE(disabledThroughout);
    EXPECT_FALSE(window.IsRunning());
    if (test.FFault == TFault::fMemoMidRun || test.FFault == TFault::fEventsMidRun) {
      EXPECT_TRUE(window.FMemo.starts_with(window.Banner() + " * Версия Torvane: "));
      EXPECT_TRUE(window.FMemo.ends_with("\n\n Проверка завершена с ошибками (см. выше)\n"));
    }
  }
}

// A click delivered during a run starts nothing; a close asked for during a run waits for the
// run and its box, also when the run fails.
TEST_F(RunSessionTest, ClicksAndClosesDuringARun) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failing run" : "whole run");
    TRecordingWindow window(0ms);
    window.FFolder = FGame.Path();
    bool closeAllowed = true;
    window.FOnEvents = [&] {
      window.HandleButton1Click();
      closeAllowed = window.CloseQuery();
      EXPECT_TRUE(window.IsRunning());
      if (fails) {
        throw std::runtime_error("sink failed");
      }
    };
    window.HandleButton1Click();
    EXPECT_FALSE(closeAllowed);
    // One run only, then its box, the controls, and the close last.
    EXPECT_EQ(window.FCalls,
              (std::vector<std::string>{"disable", "replace", "append", "append",
                                        fails ? FailedBox : FoundBox, "enable", "close"}));
    EXPECT_EQ(window.FMemo.find(" Проверка завершена с ошибками") != std::string::npos, fails);
  }
  TRecordingWindow idle(0ms);
  EXPECT_TRUE(idle.CloseQuery());
  idle.FFolder = FGame.Path();
  idle.HandleButton1Click();
  EXPECT_EQ(idle.FCalls.back(), "enable");  // a close asked for before the run is not kept
}

// A folder that cannot be checked: one line after the banner, and the box says so.
TEST_F(RunSessionTest, AFolderThatCannotBeCheckedGivesOneLineAndItsBox) {
  TRecordingWindow window(0ms);
  window.FFolder = FGame.PathOf("Nope");
  window.HandleButton1Click();
  EXPECT_EQ(window.FMemo, window.Banner() + " Папка не найдена: " + FGame.PathOf("Nope") + "\n");
  EXPECT_EQ(window.FCalls,
            (std::vector<std::string>{"disable", "replace", "append",
                                      "box Проверка завершена: Папка не проверена (см. логи). "
                                      "(error)",
                                      "enable"}));
}

// Puts the caret on every line of `window`'s memo in turn: the status bar shows `reasons`'s
// text on the verdict line of each item it names, and nothing on any other line.
void ExpectReasonsOnVerdictLines(TRecordingWindow& window,
                                 const std::map<std::string, std::string>& reasons) {
  const std::vector<std::string> lines = window.MemoLines();
  std::size_t verdicts = 0;
  for (std::size_t line = 0; line < lines.size(); ++line) {
    SCOPED_TRACE(lines[line]);
    window.MemoCaretMoved(line);
    const std::string_view text = lines[line];
    if (text.starts_with("[!!!]  ") || text.starts_with("[???]  ")) {
      ++verdicts;
      const auto reason = reasons.find(std::string(text.substr(7)));
      ASSERT_NE(reason, reasons.end());
      EXPECT_EQ(window.FStatus, reason->second);
    } else {
      EXPECT_EQ(window.FStatus, "");
    }
  }
  EXPECT_EQ(verdicts, reasons.size());
}

// Items of every kind of verdict, each with its reason as the explained report words it.
class StatusBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FGame.WriteFile("data/data.pak", MakeZip({"GameMechanics/a.xdb", "Text/b.txt"}));
    FGame.WriteFile("UserMODs/both.pak", MakeZip({"Text/c.txt", "GameMechanics/d.xdb"}));
    FGame.WriteFile("UserMODs/new.pak", MakeZip({"Sounds/e.wav"}));
    FGame.WriteFile("UserMODs/broken.pak", "not an archive");
    FGame.WriteFile("UserMODs/notes.txt", "words");
    FGame.WriteFile("UserMODs/Text/f.txt", "words");
    FReasons = {
        {FGame.PathOf("UserMODs/both.pak"), "заменяет стандартное содержимое: Text, GameMechanics"},
        {FGame.PathOf("UserMODs/new.pak"), "архив не затрагивает стандартное содержимое"},
        {FGame.PathOf("UserMODs/broken.pak"),
         "архив не прочитан: это не ZIP-архив или он обрезан (нет записи о конце архива)"},
        {FGame.PathOf("UserMODs/notes.txt"), "файл, не архив: его действие неизвестно"},
        {FGame.PathOf("UserMODs/Text") + PathDelimiter,
         "папка совпадает со стандартным именем: Text"},
    };
  }
  TTempFolder FGame;
  std::map<std::string, std::string> FReasons;
};

// The caret on a verdict line shows that item's reason; moving it along the same line sets the
// status bar's text once; a new run empties the status bar with the memo, and the lines of a
// folder that was not checked have no reason.
TEST_F(StatusBarTest, ShowsTheReasonOfTheVerdictUnderTheCaret) {
  TRecordingWindow window(0ms);
  window.FFolder = FGame.Path();
  window.HandleButton1Click();
  ExpectReasonsOnVerdictLines(window, FReasons);

  const std::vector<std::string> lines = window.MemoLines();
  const auto verdict = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("[!!!]  ");
  });
  ASSERT_NE(verdict, lines.end());
  const auto verdictLine = static_cast<std::size_t>(verdict - lines.begin());
  window.MemoCaretMoved(verdictLine);
  const int shown = window.FStatusShown;
  window.MemoCaretMoved(verdictLine);
  EXPECT_EQ(window.FStatusShown, shown);
  EXPECT_NE(window.FStatus, "");

  bool emptiedBeforeTheReset = false;
  window.FOnReplace = [&] { emptiedBeforeTheReset = window.FStatus.empty(); };
  window.FFolder = FGame.PathOf("Nope");
  window.HandleButton1Click();
  EXPECT_TRUE(emptiedBeforeTheReset);
  ExpectReasonsOnVerdictLines(window, {});
  window.MemoCaretMoved(verdictLine);
  EXPECT_EQ(window.FStatus, "");

  // The same folder again: the reasons are those of the new run.
  window.FOnReplace = nullptr;
  window.FFolder = FGame.Path();
  window.HandleButton1Click();
  ExpectReasonsOnVerdictLines(window, FReasons);
}

// A run that fails part-way: the verdict lines it wrote keep their reasons, and the lines
// after them (the error line among them) have none.
TEST_F(StatusBarTest, AFailedRunKeepsTheReasonsOfItsVerdictLines) {
  for (int failAt = 1; failAt <= 4; ++failAt) {
    SCOPED_TRACE(failAt);
    TRecordingWindow window(TRunSession::EventsInterval + 1ms);
    window.FFolder = FGame.Path();
    bool failed = false;
    window.FOnEvents = [&] {
      const std::vector<std::string> lines = window.MemoLines();
      if (!failed && std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
                       return line.starts_with("[");
                     }) == failAt) {
        failed = true;
        throw std::runtime_error("failed mid-run");
      }
    };
    window.HandleButton1Click();
    ASSERT_TRUE(window.FMemo.ends_with(" Проверка завершена с ошибками (см. выше)\n"));
    std::map<std::string, std::string> written;
    for (const std::string& line : window.MemoLines()) {
      if (line.starts_with("[")) {
        written.insert(*FReasons.find(line.substr(7)));
      }
    }
    EXPECT_FALSE(written.empty());
    EXPECT_LT(written.size(), FReasons.size());
    ExpectReasonsOnVerdictLines(window, written);
  }
}

}  // namespace
}  // namespace tarnwick::test
