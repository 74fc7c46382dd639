// The window under a real X server: keys pressed through it (xdotool) in the keyboard layouts
// players use (setxkbmap), which only a real keyboard shows, and the titles the boxes really
// get on screen. Runs on the virtual display X11TestMain starts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <optional>
#include <string>
#include <vector>

#include "UGuiTestSupport.h"
#include "gui/UDirectoryEdit.h"
#include "support/UTempFolder.h"

namespace tarnwick::test {
namespace {

// Runs an X tool on the test's display and waits for it while the window goes on handling
// its events; returns what it printed, or nullopt when it failed.
std::optional<QString> RunXTool(const QString& program, const QStringList& arguments) {
  QProcess tool;
  tool.setProgram(QStandardPaths::findExecutable(program));
  tool.setArguments(arguments);
  tool.start();
  if (!tool.waitForStarted(10'000)) {
    return std::nullopt;
  }
  for (int i = 0; i < 3000 && tool.state() != QProcess::NotRunning; ++i) {
    QTest::qWait(10);
  }
  // What the keys did reaches the window a moment after the tool ends.
  QTest::qWait(100);
  if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
    return std::nullopt;
  }
  return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

class KeyboardX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
      GTEST_SKIP() << "no X display: Xvfb is not installed (Debian's xvfb)";
    }
    for (const char* tool : {"xdotool", "setxkbmap"}) {
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
        GTEST_SKIP() << tool << " is not installed (Debian's xdotool, x11-xkb-utils)";
      }
    }
  }
  void TearDown() override {
    if (!IsSkipped()) {
      SetLayout(QStringLiteral("us"));
    }
  }

  static void SetLayout(const QString& layout) {
    ASSERT_TRUE(RunXTool(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layout}));
    QTest::qWait(200);  // Qt reads the new keymap when the server says it changed
  }
  // Presses keys as xdotool names them ("alt+42": Alt with the key of X key code 42).
  static void PressKeys(const QStringList& keys) {
    ASSERT_TRUE(RunXTool(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys));
  }
  static void ShowActive(QWidget& window) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  TTempFolder FPrefix;
  TEnvironmentVariable FWinePrefix{"WINEPREFIX", QByteArray::fromStdString(FPrefix.Path())};
};

// The keys of X key codes 42 and 43 carry G and H in a Latin layout, П and Р in the Russian
// one, i and d in Dvorak: with Alt, whichever the layout, the first moves to the folder and
// the second checks; another Alt chord does nothing; none types into the edit. Without Alt
// they type the layout's letter, which shows the layout is the one meant.
TEST_F(KeyboardX11Test, AltWithTheKeysOfПAndРWorksInEveryLayout) {
  struct TCase {
    const char* FLayout;
    const char* FTyped;  // what the keys 42 and 43 type without Alt
  };
  const std::vector<TCase> cases = {
      {"us", "gh"}, {"ru", "пр"}, {"de", "gh"}, {"us(dvorak)", "id"}, {"ua", "пр"}};
  TTestForm form;
  ShowActive(form);
  const QString folder = QStringLiteral("/nonexistent/tarnwick-test");
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.FLayout);
    SetLayout(QString::fromLatin1(test.FLayout));

    form.JvDirectoryEdit1->setText(folder);
    form.JvDirectoryEdit1->setFocus();
    PressKeys({QStringLiteral("End"), QStringLiteral("42"), QStringLiteral("43")});
    EXPECT_EQ(form.JvDirectoryEdit1->text(), folder + QString::fromUtf8(test.FTyped));
    form.JvDirectoryEdit1->setText(folder);

    // Alt+(the key of П) from the memo: to the folder, which is selected.
    form.Memo1->setFocus();
    PressKeys({QStringLiteral("alt+42")});
    EXPECT_EQ(QApplication::focusWidget(), form.JvDirectoryEdit1);
    EXPECT_EQ(form.JvDirectoryEdit1->selectedText(), folder);

    // Alt+(the key of р) from the edit: a run, and the edit as it was, with the focus.
    const std::size_t boxes = form.FBoxes.size();
    PressKeys({QStringLiteral("alt+43")});
    for (int i = 0; i < 200 && form.FBoxes.size() == boxes; ++i) {
      QTest::qWait(10);
    }
    EXPECT_EQ(form.FBoxes.size(), boxes + 1);
    EXPECT_EQ(form.JvDirectoryEdit1->text(), folder);
    EXPECT_EQ(QApplication::focusWidget(), form.JvDirectoryEdit1);

    // Alt chords that match nothing type nothing: the keys of Latin s, x and Cyrillic ы, ч.
    PressKeys({QStringLiteral("End"), QStringLiteral("alt+39"), QStringLiteral("alt+53"),
               QStringLiteral("alt+shift+39")});
    EXPECT_EQ(form.JvDirectoryEdit1->text(), folder);
    EXPECT_EQ(form.FBoxes.size(), boxes + 1);
  }
}

// Enter on the focused Check button presses it.
TEST_F(KeyboardX11Test, EnterPressesTheFocusedCheckButton) {
  TTestForm form;
  ShowActive(form);
  form.JvDirectoryEdit1->setText(QStringLiteral("/nonexistent/tarnwick-test"));
  form.Button1->setFocus();
  PressKeys({QStringLiteral("Return")});
  EXPECT_EQ(form.FBoxes.size(), 1u);
  PressKeys({QStringLiteral("KP_Enter")});
  EXPECT_EQ(form.FBoxes.size(), 2u);
}

// The titles the X server shows: the window's "Tarnwick", the closing box's caption as the run
// gives it, nothing of the application's name appended.
TEST_F(KeyboardX11Test, TitlesOnScreenAreTheCaptionsAlone) {
  TMainForm form;
  ShowActive(form);
  const auto titleOf = [](const QWidget& window) {
    return RunXTool(QStringLiteral("xdotool"),
                    {QStringLiteral("getwindowname"), QString::number(window.winId())});
  };
  EXPECT_EQ(titleOf(form), QStringLiteral("Tarnwick"));
  std::optional<QString> boxTitle;
  const TDialogAnswerer answerer([&](QWidget& shown) {
    auto* box = qobject_cast<QMessageBox*>(&shown);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
    boxTitle = titleOf(*box);
    box->button(QMessageBox::Ok)->click();
  });
  TTempFolder stockOnly;
  form.JvDirectoryEdit1->setText(FromUtf8(WriteStockInstallation(stockOnly.Path())));
  form.Button1->click();
  EXPECT_EQ(boxTitle, QString::fromUtf8("Проверка завершена"));
}

}  // namespace
}  // namespace tarnwick::test
