// window-vs-console-bench FOLDER [ROUNDS]: times whole checks of the installation in FOLDER
// through the window and through the console check, to show what the window's memo and its
// handling of pending events add to a run. Each round runs, in turn:
//   - the console program tarnwick-check on FOLDER, its output to the null device;
//   - the same run in this process against a window that only writes lines out (the
//     console program without its start-up);
//   - the window: shown, the folder in its edit, a click on its Check button, its closing
//     box noted rather than shown.
// One untimed round first warms the file cache; the medians and the window's ratio to the
// console program follow. The platform is offscreen unless QT_QPA_PLATFORM says otherwise
// (e.g. "xcb" under xvfb-run, for a real display). Build in Release without sanitizers.

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "UTimings.h"
#include "engine/UCheckRun.h"
#include "gui/UDirectoryEdit.h"
#include "gui/UMainForm.h"
#include "platform/UProcessHeap.h"

namespace {

using namespace tarnwick;
using bench::ReportTimings;

// The window, its closing box noted instead of shown.
class TBenchForm final : public TMainForm {
 public:
  int FBoxes = 0;

 protected:
  void PresentMessageBox(const QString&, const QString&, QMessageBox::Icon) override { ++FBoxes; }
};

double ConsoleProgramMs(const QString& folder) {
  QProcess console;
  console.setProgram(QString::fromUtf8(TARNWICK_CHECK_PROGRAM));
  console.setArguments({folder});
  console.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer timer;
  timer.start();
  console.start();
  if (!console.waitForFinished(-1) || console.exitStatus() != QProcess::NormalExit ||
      console.exitCode() > 1) {
    throw std::runtime_error("tarnwick-check failed on the folder");
  }
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double ConsoleInProcessMs(const std::string& folder) {
  std::FILE* out = std::fopen("/dev/null", "w");
  if (out == nullptr) {
    throw std::runtime_error("cannot open the null device");
  }
  // Every line goes out at once, as tarnwick-check writes it, then the closing box.
  TReportLines lines(
      [out](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), out);
        std::fputc('\n', out);
        std::fflush(out);
      },
      false);
  QElapsedTimer timer;
  timer.start();
  const TClosingMessage message = ClosingMessage(RunCheck(folder, {}, lines));
  std::fprintf(out, "%.*s: %.*s\n", static_cast<int>(message.Caption.size()),
               message.Caption.data(), static_cast<int>(message.Text.size()), message.Text.data());
  const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  std::fclose(out);
  return ms;
}

double WindowMs(TBenchForm& form, const QString& folder) {
  form.JvDirectoryEdit1->setText(folder);
  QElapsedTimer timer;
  timer.start();
  form.Button1->click();
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  tarnwick::KeepFreedMemoryForReuse();  // as the window's own main does
  QApplication application(argc, argv);
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() < 2 || arguments.size() > 3) {
    std::fprintf(stderr, "Usage: window-vs-console-bench FOLDER [ROUNDS]\n");
    return 2;
  }
  const QString folder = arguments[1];
  const std::string folderUtf8 = folder.toStdString();
  const int rounds = arguments.size() == 3 ? std::max(1, arguments[2].toInt()) : 5;

  try {
    TBenchForm form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
      throw std::runtime_error("the window was not shown");
    }
    std::vector<double> program, inProcess, window;
    for (int round = 0; round <= rounds; ++round) {
      const double programMs = ConsoleProgramMs(folder);
      const double inProcessMs = ConsoleInProcessMs(folderUtf8);
      const double windowMs = WindowMs(form, folder);
      if (round > 0) {  // round 0 warms the file cache
        program.push_back(programMs);
        inProcess.push_back(inProcessMs);
        window.push_back(windowMs);
      }
    }
    std::printf("%s: %d report lines, %d rounds, platform %s\n", folderUtf8.c_str(),
                form.Memo1->blockCount() - 8, rounds,
                QGuiApplication::platformName().toUtf8().constData());
    ReportTimings("console program", program);
    ReportTimings("console in-process", inProcess);
    ReportTimings("window", window);
    const double ratio = bench::Median(window) / bench::Median(program);
    std::printf("window / console program: %.2fx (to stay within 2x)\n", ratio);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "window-vs-console-bench: %s\n", error.what());
    return 1;
  }
}
