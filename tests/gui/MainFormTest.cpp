// The main window: its run against the console check's, its controls around a run, the
// closing box, a close during a run, the prefill and the layout.
#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHash>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "UGuiTestSupport.h"
#include "gui/UDirectoryEdit.h"
#include "support/UTempFolder.h"
#include "support/UZipWriter.h"

namespace tarnwick::test {
namespace {

const QString RunCaption = QString::fromUtf8("Проверка завершена");
const QString FoundText =
    QString::fromUtf8("Найдены файли/папки модифицирующие Torvane (см. логи).");
const QString NotFoundText = QString::fromUtf8("Файли/папки модифицирующие Torvane не найдены.");
const QString Tarnwick = QStringLiteral("Tarnwick");

// Every window of these tests starts with an empty Wine prefix: nothing is prefilled from the
// registry of the machine the tests run on.
class MainFormTest : public ::testing::Test {
 protected:
  TTempFolder FPrefix;
  TEnvironmentVariable FWinePrefix{"WINEPREFIX", QByteArray::fromStdString(FPrefix.Path())};

  // Runs the check on `folder` as a person would: the folder in the edit, a click.
  static void RunOn(TTestForm& form, const std::string& folder) {
    form.JvDirectoryEdit1->setText(FromUtf8(folder));
    form.Button1->click();
  }
};

// The memo after a run is the banner and then exactly the lines the console check prints for
// the same folder, all but its closing box line, which names the box the window showed.
TEST_F(MainFormTest, RunShowsTheConsoleReportAfterTheBanner) {
  TTempFolder stockOnly;
  WriteStockInstallation(stockOnly.Path());
  stockOnly.MakeFolder("Maps");
  WriteBytes(stockOnly.PathOf("Maps/bad-\xff\xfe-name.vxm"), MakeZip({"Maps/x/map.xdb"}));
  const std::vector<std::string> folders = {SampleInstallation(), stockOnly.Path()};
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    const TConsoleResult console = RunConsoleCheck(folder);
    ASSERT_TRUE(console.ExitCode == 0 || console.ExitCode == 1);
    const QString printed = QString::fromUtf8(console.Out);
    ASSERT_TRUE(printed.endsWith(u'\n'));
    const qsizetype boxLine = printed.lastIndexOf(u'\n', -2) + 1;

    TTestForm form;
    RunOn(form, folder);

    EXPECT_EQ(form.Memo1->toPlainText(), FromUtf8(form.Banner()) + printed.left(boxLine));
    // The console's last line is the box the window showed: "caption: text"; found items
    // (exit status 1) give the error icon, none the information icon.
    const bool found = console.ExitCode == 1;
    const TShownBox box{found ? FoundText : NotFoundText, RunCaption,
                        found ? QMessageBox::Critical : QMessageBox::Information};
    EXPECT_EQ(form.FBoxes, std::vector<TShownBox>{box});
    EXPECT_EQ(printed.mid(boxLine), box.Caption + QStringLiteral(": ") + box.Text + u'\n');
  }
  // A name that is no UTF-8 reaches the memo with replacement characters.
  TTestForm form;
  RunOn(form, stockOnly.Path());
  EXPECT_TRUE(form.Memo1->toPlainText().contains(QString::fromUtf8("bad-\uFFFD\uFFFD-name.vxm")));
}

TEST_F(MainFormTest, ControlCharactersInNamesCannotSplitOrHideAMemoLine) {
  TTempFolder game;
  game.WriteFile("UserMODs/a\nb\r\x1b[2K\x7f\xc2\x85.txt");
  TTestForm form;
  RunOn(form, game.Path());
  EXPECT_TRUE(form.Memo1->toPlainText().contains(
      FromUtf8("[???]  " + game.Path() + "/UserMODs/a\u240Ab\u240D\u241B[2K\u2421\uFFFD.txt\n")))
      << form.Memo1->toPlainText().toStdString();
}

// The status bar under the memo's caret, moved by a click, a key or the program: on each
// verdict line the line the explained console check prints under it, on every other line
// nothing; a new run empties it.
TEST_F(MainFormTest, StatusBarShowsTheExplanationOfTheVerdictUnderTheCaret) {
  const std::string folder = SampleInstallation();
  const TConsoleResult console = RunConsoleCheck(folder, {QStringLiteral("--explain")});
  ASSERT_TRUE(console.ExitCode == 1);
  QHash<QString, QString> explanations;  // each verdict line's explanation
  const QStringList printed = QString::fromUtf8(console.Out).split(u'\n');
  for (qsizetype i = 0; i + 1 < printed.size(); ++i) {
    if (printed[i].startsWith(QStringLiteral("[!!!]  ")) ||
        printed[i].startsWith(QStringLiteral("[???]  "))) {
      explanations.insert(printed[i], printed[i + 1].mid(7));
    }
  }
  ASSERT_FALSE(explanations.isEmpty());

  TTestForm form;
  RunOn(form, folder);
  const QTextDocument& memo = *form.Memo1->document();
  qsizetype verdicts = 0;
  for (QTextBlock block = memo.begin(); block.isValid(); block = block.next()) {
    SCOPED_TRACE(block.text().toStdString());
    QTextCursor caret(block);
    caret.movePosition(QTextCursor::EndOfBlock);
    form.Memo1->setTextCursor(caret);
    const auto explanation = explanations.constFind(block.text());
    if (explanation != explanations.constEnd()) {
      ++verdicts;
    }
    EXPECT_EQ(form.StatusBar1->currentMessage(),
              explanation != explanations.constEnd() ? *explanation : QString());
  }
  EXPECT_EQ(verdicts, explanations.size());

  // A click on the first verdict line, then the key down to the next line.
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QTextBlock first = memo.find(explanations.begin().key()).block();
  ASSERT_TRUE(first.isValid());
  // The caret on the banner's first line: the memo shows its top, the first verdicts among it.
  form.Memo1->setTextCursor(QTextCursor(memo.begin()));
  EXPECT_EQ(form.StatusBar1->currentMessage(), QString());
  const QRect onFirst = form.Memo1->cursorRect(QTextCursor(first));
  ASSERT_TRUE(form.Memo1->viewport()->rect().contains(onFirst.center()));
  QTest::mouseClick(form.Memo1->viewport(), Qt::LeftButton, {}, onFirst.center() + QPoint(4, 0));
  EXPECT_EQ(form.Memo1->textCursor().blockNumber(), first.blockNumber());
  EXPECT_EQ(form.StatusBar1->currentMessage(), explanations.value(first.text()));
  QTest::keyClick(form.Memo1, Qt::Key_Down);
  EXPECT_EQ(form.StatusBar1->currentMessage(), explanations.value(first.next().text()));
  // Keys that move the caret by selecting, or to an end of the report: the memo's last line
  // is the empty one after the closing line.
  for (const QKeyCombination keys :
       {QKeyCombination(Qt::ControlModifier, Qt::Key_A),
        QKeyCombination(Qt::ControlModifier, Qt::Key_End),
        QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_End)}) {
    SCOPED_TRACE(QKeySequence(keys).toString().toStdString());
    form.Memo1->setTextCursor(QTextCursor(first));
    ASSERT_FALSE(form.StatusBar1->currentMessage().isEmpty());
    QTest::keyClick(form.Memo1, keys.key(), keys.keyboardModifiers());
    EXPECT_EQ(form.Memo1->textCursor().blockNumber(), memo.blockCount() - 1);
    EXPECT_EQ(form.StatusBar1->currentMessage(), QString());
  }
  // Shift+Down selects down to the next line, whose reason shows.
  form.Memo1->setTextCursor(QTextCursor(first));
  QTest::keyClick(form.Memo1, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(form.StatusBar1->currentMessage(), explanations.value(first.next().text()));

  // A new run starts from the banner with an empty status bar.
  form.Memo1->setTextCursor(QTextCursor(first));
  ASSERT_FALSE(form.StatusBar1->currentMessage().isEmpty());
  RunOn(form, folder + "/nope");
  EXPECT_EQ(form.StatusBar1->currentMessage(), QString());
}

// Whether X display `number` may answer here: its socket is in the file system or among the
// abstract ones (all that a server started in another mount namespace shows), or a client
// connects to it as the window would (which also tries the display's TCP port).
bool XDisplayAnswers(int number) {
  const std::string display = std::to_string(number);
  const std::string socket = std::string("/tmp/.X11-unix/X") + display;
  if (std::filesystem::exists(socket)) {
    return true;
  }
  const std::string abstract = std::string(" @") + socket;
  std::ifstream sockets("/proc/net/unix");
  for (std::string line; std::getline(sockets, line);) {
    if (line.ends_with(abstract)) {
      return true;
    }
  }
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
      xcb_connect((std::string(":") + display).c_str(), nullptr), &xcb_disconnect);
  return xcb_connection_has_error(connection.get()) == 0;
}

// Started where there is no desktop session, or where the display named does not answer (a
// stale DISPLAY in an ssh session), the window says so in one line and exits 2, where Qt
// would abort.
TEST(WindowProgram, WithoutADisplayThatAnswersSaysItNeedsOne) {
  // An X display number nothing serves here.
  int number = 99;
  while (XDisplayAnswers(number)) {
    ++number;
  }
  const QString x = QStringLiteral(":%1").arg(number);
  const TTempFolder runtime;  // where a Wayland compositor would put its socket, but none does
  const QString wayland = QStringLiteral("wayland-tarnwick");
  struct TCase {
    const char* FWhat;
    QString FDisplay;
    QString FWaylandDisplay;
    std::string FWhy;
  };
  const std::vector<TCase> cases = {
      {"nothing named", {}, {}, "no display found"},
      {"an X display nothing serves", x, {}, "the display " + x.toStdString() + " does not answer"},
      {"a Wayland display nothing serves",
       {},
       wayland,
       "the display wayland-tarnwick does not answer"},
      {"neither answers", x, wayland, "the display " + x.toStdString() + " does not answer"},
  };
  for (const TCase& displayCase : cases) {
    SCOPED_TRACE(displayCase.FWhat);
    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"}) {
      environment.remove(QString::fromLatin1(name));
    }
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FromUtf8(runtime.Path()));
    if (!displayCase.FDisplay.isEmpty()) {
      environment.insert(QStringLiteral("DISPLAY"), displayCase.FDisplay);
    }
    if (!displayCase.FWaylandDisplay.isEmpty()) {
      environment.insert(QStringLiteral("WAYLAND_DISPLAY"), displayCase.FWaylandDisplay);
    }
    window.setProcessEnvironment(environment);
    window.setProgram(QString::fromUtf8(TARNWICK_WINDOW_PROGRAM));
    window.start();
    ASSERT_TRUE(window.waitForFinished(60'000));
    EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(window.exitCode(), 2);
    EXPECT_EQ(window.readAllStandardError().toStdString(),
              "tarnwick: the window needs a desktop session (" + displayCase.FWhy +
                  "); tarnwick-check runs the same check without one\n");
  }
}

TEST_F(MainFormTest, TwoRunsInARowStartFromTheBannerAgain) {
  TTestForm form;
  RunOn(form, SampleInstallation());
  const QString first = form.Memo1->toPlainText();
  RunOn(form, SampleInstallation());
  EXPECT_EQ(form.Memo1->toPlainText(), first);
}

// The Check button runs on the edit's text with one trailing separator and one known
// subfolder removed: each of these runs exactly as the installation folder itself does.
// The button passes the folder through the run's normalisation (its cases are in the run's
// tests): one separator and one known tail go, in any letter case.
TEST_F(MainFormTest, ButtonRunsOnTheNormalisedFolder) {
  const std::string root = SampleInstallation();
  TTestForm reference;
  RunOn(reference, root);
  const std::string typed = root + "/USERMODS/";
  TTestForm form;
  RunOn(form, typed);
  EXPECT_EQ(form.Memo1->toPlainText(), reference.Memo1->toPlainText());
  EXPECT_EQ(form.JvDirectoryEdit1->text(), FromUtf8(typed));  // the edit keeps what was typed
}

// The window's controls follow the session's running state (how every kind of end gives
// them back is the session's test): the edit (with its drops) and the button are disabled
// while a run goes on and enabled after it, also after one that fails; an error that leaves
// a run is shown in the window's own box.
TEST_F(MainFormTest, ControlsAreDisabledWhileARunGoesOn) {
  struct TCase {
    const char* FName;
    bool FMemoResetFails;
    TShownBox FBox;
  };
  const std::vector<TCase> cases = {
      {"a whole run", false, {FoundText, RunCaption, QMessageBox::Critical}},
      {"the memo cannot be reset",
       true,
       {QStringLiteral("memo unavailable"), Tarnwick, QMessageBox::Critical}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.FName);
    TTestForm form;
    bool disabledThroughout = true;
    form.FBeforeAppend = [&] {
      disabledThroughout = disabledThroughout && !form.JvDirectoryEdit1->isEnabled() &&
                           !form.JvDirectoryEdit1->acceptDrops() && !form.Button1->isEnabled();
    };
    form.FBeforeReplace = [&] {
      if (test.FMemoResetFails) {
        throw std::runtime_error("memo unavailable");
      }
    };

    RunOn(form, SampleInstallation());

    EXPECT_TRUE(disabledThroughout);
    EXPECT_TRUE(form.JvDirectoryEdit1->isEnabled());
    EXPECT_TRUE(form.JvDirectoryEdit1->acceptDrops());
    EXPECT_TRUE(form.Button1->isEnabled());
    EXPECT_EQ(form.FBoxes, std::vector<TShownBox>{test.FBox});
  }
}

// Without a test's hook, the closing box is a real modal box owned by the window, with OK.
TEST_F(MainFormTest, ClosingBoxIsModalAndOwnedByTheWindow) {
  TMainForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  std::optional<TShownBox> seen;
  bool ownedModalWithOk = false;
  const TDialogAnswerer answerer([&](QWidget& shown) {
    auto* box = qobject_cast<QMessageBox*>(&shown);
    ASSERT_NE(box, nullptr);
    seen = TShownBox{box->text(), box->windowTitle(), box->icon()};
    ownedModalWithOk =
        box->parentWidget() == &form && box->isModal() && box->standardButtons() == QMessageBox::Ok;
    box->button(QMessageBox::Ok)->click();
  });
  TTempFolder stockOnly;
  form.JvDirectoryEdit1->setText(FromUtf8(WriteStockInstallation(stockOnly.Path())));
  form.Button1->click();
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(*seen, (TShownBox{NotFoundText, RunCaption, QMessageBox::Information}));
  EXPECT_TRUE(ownedModalWithOk);
}

// Closing the window during a run is only noted: the run goes on to its box, then the window
// closes.
TEST_F(MainFormTest, CloseDuringARunWaitsForTheRunAndItsBox) {
  TTestForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  std::vector<std::string> events;
  form.FBeforeAppend = [&] {
    if (events.size() == 1 && !form.isVisible()) {
      events.push_back("hidden during the run");
    }
  };
  form.FOnBox = [&](const TShownBox&) {
    events.push_back(form.isVisible() ? "box over the window" : "box without the window");
  };
  // Delivered with the first pending events the run lets through.
  QTimer::singleShot(0, &form,
                     [&] { events.push_back(form.close() ? "closed at once" : "close noted"); });

  RunOn(form, SampleInstallation());

  EXPECT_EQ(events, (std::vector<std::string>{"close noted", "box over the window"}));
  EXPECT_TRUE(form.Memo1->toPlainText().contains(
      QString::fromUtf8("\n\n Файли/папки модифицирующие Torvane")));
  EXPECT_FALSE(form.isVisible());
}

TEST_F(MainFormTest, EnterInTheEditStartsNothing) {
  TTestForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.JvDirectoryEdit1->setText(FromUtf8(SampleInstallation()));
  QTest::keyClick(form.JvDirectoryEdit1, Qt::Key_Return);
  QTest::keyClick(form.JvDirectoryEdit1, Qt::Key_Enter);
  QApplication::processEvents();
  EXPECT_EQ(form.Memo1->toPlainText(), FromUtf8(form.Banner()));
  EXPECT_TRUE(form.FBoxes.empty());
}

TEST_F(MainFormTest, NewestLineStaysInView) {
  TTempFolder installation;
  WriteStockInstallation(installation.Path());
  for (int i = 0; i < 300; ++i) {
    installation.WriteFile("UserMODs/note" + std::to_string(i) + ".txt");
  }
  TTestForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  RunOn(form, installation.Path());
  const QScrollBar* bar = form.Memo1->verticalScrollBar();
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
}

// The prefill comes from the registry of the Wine prefix: the campaign file type's open
// command first, then the executable's App Paths entry.
TEST_F(MainFormTest, PrefillsTheFolderFromTheWineRegistry) {
  const std::string header = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n";
  const std::string appPath =
      "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\VX_Game.exe] "
      "1700000000\n#time=1d9f0b1c2d3e4f5\n\"Path\"=\"C:\\\\Games\\\\Torvane\\\\bin\"\n\n";
  const std::string fileType =
      "[Software\\\\Classes\\\\vxc_auto_file\\\\shell\\\\open\\\\command] 1700000000\n"
      "@=\"\\\"C:\\\\Games\\\\Other\\\\bin\\\\VX_Game.exe\\\" \\\"%1\\\"\"\n\n";
  struct TCase {
    const char* FName;
    std::string FSystemReg;
    const char* FExpected;  // under drive_c, or nullptr for an empty edit
  };
  const std::vector<TCase> cases = {
      {"App Paths only", header + appPath, "Games/Torvane"},
      {"file type before App Paths", header + appPath + fileType, "Games/Other"},
      {"neither", header, nullptr},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.FName);
    TTempFolder prefix;
    prefix.MakeFolder("drive_c/Games/Torvane/bin");
    prefix.MakeFolder("drive_c/Games/Other/bin");
    prefix.MakeFolder("dosdevices");
    std::filesystem::create_directory_symlink("../drive_c", prefix.PathOf("dosdevices/c:"));
    prefix.WriteFile("system.reg", test.FSystemReg);
    const TEnvironmentVariable winePrefix("WINEPREFIX", QByteArray::fromStdString(prefix.Path()));

    TTestForm form;

    const QString prefilled = form.JvDirectoryEdit1->text();
    if (test.FExpected == nullptr) {
      EXPECT_TRUE(prefilled.isEmpty());
    } else {
      ASSERT_FALSE(prefilled.isEmpty());
      EXPECT_EQ(QFileInfo(prefilled).canonicalFilePath(),
                QFileInfo(FromUtf8(prefix.PathOf(std::string("drive_c/") + test.FExpected)))
                    .canonicalFilePath());
    }
    EXPECT_EQ(form.Memo1->toPlainText(), FromUtf8(form.Banner()));
    EXPECT_TRUE(form.FBoxes.empty());
  }
}

// Checks each control's place for a client area of `width` x `height`.
void ExpectLayout(const TTestForm& form, int width, int height) {
  SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
  ASSERT_EQ(form.size(), QSize(width, height));
  const QRect label = form.lblTorvanePath->geometry();
  EXPECT_EQ(label.topLeft(), QPoint(8, 10));
  EXPECT_GE(label.width(), 165);
  EXPECT_GE(label.height(), 13);
  EXPECT_EQ(form.JvDirectoryEdit1->geometry(), QRect(8, 29, std::max(width - 97, 0), 21));
  EXPECT_EQ(form.Button1->geometry(), QRect(width - 83, 27, 75, 25));
  EXPECT_EQ(form.Memo1->geometry(),
            QRect(8, 56, std::max(width - 16, 0), std::max(height - 81, 0)));
  EXPECT_EQ(form.StatusBar1->geometry(), QRect(0, height - 19, width, 19));
}

TEST_F(MainFormTest, ControlsKeepTheirPlacesAndAnchors) {
  TTestForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ExpectLayout(form, 767, 483);
  EXPECT_EQ(form.lblTorvanePath->text(), QString::fromUtf8("&Папка с установленными Torvane"));
  EXPECT_EQ(form.Button1->text(), QString::fromUtf8("П&роверка"));
  EXPECT_EQ(form.windowTitle(), Tarnwick);
  const QRect screen = form.screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(form.geometry()))
      << form.geometry().x() << "," << form.geometry().y();
  EXPECT_LE(std::abs(form.geometry().center().x() - screen.center().x()), 1);

  for (const QSize size : {QSize(1000, 700), QSize(767, 483), QSize(400, 160)}) {
    form.resize(size);
    QApplication::processEvents();
    ExpectLayout(form, size.width(), size.height());
  }
}

// However small it is made, the window keeps every control whole and apart.
TEST_F(MainFormTest, ShrinksNoFurtherThanEveryControlShows) {
  TTestForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.resize(60, 40);
  QApplication::processEvents();
  EXPECT_EQ(form.size(), QSize(MinimumClientWidth, MinimumClientHeight));
  ExpectLayout(form, MinimumClientWidth, MinimumClientHeight);
  const QRect client = form.rect();
  const QRect browse(form.JvDirectoryEdit1->BrowseButton()->mapTo(&form, QPoint(0, 0)),
                     form.JvDirectoryEdit1->BrowseButton()->size());
  const std::vector<std::pair<const char*, QRect>> controls = {
      {"label", form.lblTorvanePath->geometry()},  {"edit", form.JvDirectoryEdit1->geometry()},
      {"button", form.Button1->geometry()},        {"memo", form.Memo1->geometry()},
      {"status bar", form.StatusBar1->geometry()},
  };
  for (std::size_t i = 0; i < controls.size(); ++i) {
    SCOPED_TRACE(controls[i].first);
    EXPECT_TRUE(client.contains(controls[i].second));
    EXPECT_GE(controls[i].second.width(), 20);
    EXPECT_GE(controls[i].second.height(), 13);
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      EXPECT_FALSE(controls[i].second.intersects(controls[j].second)) << controls[j].first;
    }
  }
  EXPECT_GE(form.lblTorvanePath->width(), form.lblTorvanePath->sizeHint().width());
  EXPECT_TRUE(form.JvDirectoryEdit1->geometry().contains(browse));
  EXPECT_GE(form.Memo1->height(), 3 * QFontMetrics(form.Memo1->font()).lineSpacing());
}

// The window opens on the screen's free area whole, its frame centred, at the design size
// where that fits.
TEST(MainFormPlacement, OpensWithinTheAvailableGeometry) {
  struct TCase {
    const char* FName;
    QRect FAvailable;
    QSize FClient;
    QSize FExpected;
  };
  const QMargins frame(4, 30, 4, 4);
  const std::vector<TCase> cases = {
      {"a large screen", QRect(0, 0, 1920, 1040), QSize(767, 483), QSize(767, 483)},
      {"a small screen", QRect(0, 0, 800, 480), QSize(767, 483), QSize(767, 446)},
      {"a panel at the top", QRect(0, 32, 760, 568), QSize(767, 483), QSize(752, 483)},
      {"a second screen above and left", QRect(-1024, -700, 1024, 700), QSize(767, 483),
       QSize(767, 483)},
      {"a tiny screen", QRect(0, 0, 300, 100), QSize(767, 483), QSize(292, 66)},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.FName);
    const QRect client = PlaceInAvailableGeometry(test.FAvailable, test.FClient, frame);
    EXPECT_EQ(client.size(), test.FExpected);
    const QRect outer = client.marginsAdded(frame);
    EXPECT_TRUE(test.FAvailable.contains(outer));
    EXPECT_LE(std::abs(outer.center().x() - test.FAvailable.center().x()), 1);
    EXPECT_LE(std::abs(outer.center().y() - test.FAvailable.center().y()), 1);
  }
}

// The keyboard reaches every control in order, Alt+П and Alt+р act, screen readers have a
// name for each control, and the focus is where it was after a run and after switching away.
TEST_F(MainFormTest, KeyboardReachesEveryControlAndKeepsItsFocus) {
  TTestForm form;
  QWidget other;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QApplication::setActiveWindow(&form);
  QToolButton* browse = form.JvDirectoryEdit1->BrowseButton();
  EXPECT_EQ(form.lblTorvanePath->buddy(), form.JvDirectoryEdit1);
  EXPECT_EQ(browse->accessibleName(), QString::fromUtf8("Выбрать папку"));
  EXPECT_EQ(form.Memo1->accessibleName(), QString::fromUtf8("Отчёт проверки"));

  form.JvDirectoryEdit1->setFocus();
  const std::vector<QWidget*> order = {browse, form.Memo1, form.Button1, form.JvDirectoryEdit1};
  for (QWidget* next : order) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
  }

  {
    // Space on the browse button opens the folder browser.
    const TDialogAnswerer answerer([](QWidget& dialog) { static_cast<QDialog&>(dialog).reject(); });
    browse->setFocus();
    QTest::keyClick(browse, Qt::Key_Space);
    EXPECT_EQ(answerer.Seen(), 1);
  }
  QApplication::setActiveWindow(&form);  // the offscreen platform leaves none after a dialog

  form.Memo1->setFocus();
  QTest::sendKeyEvent(QTest::Click, form.Memo1, static_cast<Qt::Key>(u'П'), QString::fromUtf8("п"),
                      Qt::AltModifier);
  EXPECT_EQ(QApplication::focusWidget(), form.JvDirectoryEdit1);

  // Alt+р from the edit checks, and the edit has the focus again afterwards.
  form.JvDirectoryEdit1->setText(FromUtf8(SampleInstallation()));
  QTest::sendKeyEvent(QTest::Click, form.JvDirectoryEdit1, static_cast<Qt::Key>(u'Р'),
                      QString::fromUtf8("р"), Qt::AltModifier);
  // A mnemonic clicks the button as it is seen pressed, a moment later.
  for (int i = 0; i < 200 && form.FBoxes.empty(); ++i) {
    QTest::qWait(10);
  }
  EXPECT_EQ(form.FBoxes.size(), 1u);
  EXPECT_EQ(QApplication::focusWidget(), form.JvDirectoryEdit1);

  // Space on the Check button checks; the button has the focus after the run, and after the
  // window was left and activated again.
  form.Button1->setFocus();
  QTest::keyClick(form.Button1, Qt::Key_Space);
  EXPECT_EQ(form.FBoxes.size(), 2u);
  EXPECT_EQ(QApplication::focusWidget(), form.Button1);
  other.show();
  QApplication::setActiveWindow(&other);
  QApplication::setActiveWindow(&form);
  EXPECT_EQ(QApplication::focusWidget(), form.Button1);
}

// A key as the platform delivers it (X11 and Wayland tell which key it was by its native scan
// code, XKB's key code; 0 where a platform does not say), to the widget with the focus.
void PressKey(Qt::Key key, const QString& text, quint32 scanCode,
              Qt::KeyboardModifiers modifiers = Qt::AltModifier) {
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  QKeyEvent override(QEvent::ShortcutOverride, key, modifiers, scanCode, 0, 0, text);
  QApplication::sendEvent(focus, &override);
  QKeyEvent press(QEvent::KeyPress, key, modifiers, scanCode, 0, 0, text);
  QApplication::sendEvent(focus, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, scanCode, 0, 0, text);
  QApplication::sendEvent(QApplication::focusWidget(), &release);
}

// Alt with the key that carries П (G in a Latin layout) moves to the folder and with the one
// that carries р (H) checks, whatever the layout makes of those keys; any other Alt chord
// does nothing, and none types into the edit. (Under X the real keyboard's layouts are
// tried by KeyboardX11Test.)
TEST_F(MainFormTest, AltChordsGoByTheKeyInEveryLayoutAndTypeNothing) {
  enum TEffect { Folder, Check, Nothing };
  struct TCase {
    const char* FName;
    Qt::Key FKey;
    const char* FText;
    quint32 FScanCode;
    Qt::KeyboardModifiers FModifiers;
    TEffect FEffect;
  };
  const Qt::KeyboardModifiers alt = Qt::AltModifier;
  const std::vector<TCase> cases = {
      {"Latin layout, Alt+G", Qt::Key_G, "g", 42, alt, Folder},
      {"Latin layout, Alt+H", Qt::Key_H, "h", 43, alt, Check},
      {"Latin layout, Alt+Shift+G", Qt::Key_G, "G", 42, alt | Qt::ShiftModifier, Folder},
      {"Russian layout, Alt+П", static_cast<Qt::Key>(u'П'), "п", 42, alt, Folder},
      {"Russian layout, Alt+Р", static_cast<Qt::Key>(u'Р'), "р", 43, alt, Check},
      {"Dvorak: the key G, which types i", Qt::Key_I, "i", 42, alt, Folder},
      {"Dvorak: g, on the key U", Qt::Key_G, "g", 30, alt, Nothing},
      {"Latin layout, Alt+X", Qt::Key_X, "x", 53, alt, Nothing},
      {"Russian layout, Alt+Ы", static_cast<Qt::Key>(u'Ы'), "ы", 39, alt, Nothing},
      {"Alt+5", Qt::Key_5, "5", 14, alt, Nothing},
      {"no scan code, Alt+G", Qt::Key_G, "g", 0, alt, Folder},
      {"no scan code, Alt+Р", static_cast<Qt::Key>(u'Р'), "р", 0, alt, Check},
      {"no scan code, Alt+X", Qt::Key_X, "x", 0, alt, Nothing},
      {"Ctrl+Alt+G is no command", Qt::Key_G, "", 42, alt | Qt::ControlModifier, Nothing},
  };
  TTestForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QString folder = QStringLiteral("/nonexistent/tarnwick-test");
  for (const TCase& test : cases) {
    for (QWidget* start : std::vector<QWidget*>{form.JvDirectoryEdit1, form.Memo1}) {
      SCOPED_TRACE(std::string(test.FName) + ", from " + start->objectName().toStdString());
      QApplication::setActiveWindow(&form);
      form.JvDirectoryEdit1->setText(folder);
      form.JvDirectoryEdit1->deselect();
      start->setFocus();
      ASSERT_EQ(QApplication::focusWidget(), start);
      const std::size_t boxes = form.FBoxes.size();

      PressKey(test.FKey, QString::fromUtf8(test.FText), test.FScanCode, test.FModifiers);
      // A command clicks the button as it is seen pressed, a moment later.
      const int waits = test.FEffect == Check ? 200 : 15;
      for (int i = 0; i < waits && form.FBoxes.size() == boxes; ++i) {
        QTest::qWait(10);
      }

      EXPECT_EQ(form.JvDirectoryEdit1->text(), folder);
      EXPECT_EQ(form.FBoxes.size(), boxes + (test.FEffect == Check ? 1 : 0));
      EXPECT_EQ(QApplication::focusWidget(),
                test.FEffect == Folder ? static_cast<QWidget*>(form.JvDirectoryEdit1) : start);
      if (test.FEffect == Folder && start != form.JvDirectoryEdit1) {
        // As the label's mnemonic leaves it: the folder selected, to be typed over.
        EXPECT_EQ(form.JvDirectoryEdit1->selectedText(), folder);
      }
    }
  }
}

// Enter on a focused button presses it, as Space does.
TEST_F(MainFormTest, EnterPressesTheFocusedButton) {
  TTestForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QApplication::setActiveWindow(&form);
  form.JvDirectoryEdit1->setText(QStringLiteral("/nonexistent/tarnwick-test"));
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    const std::size_t boxes = form.FBoxes.size();
    form.Button1->setFocus();
    QTest::keyClick(form.Button1, key);
    EXPECT_EQ(form.FBoxes.size(), boxes + 1);
    EXPECT_EQ(QApplication::focusWidget(), form.Button1);

    const TDialogAnswerer answerer([](QWidget& dialog) { static_cast<QDialog&>(dialog).reject(); });
    QToolButton* browse = form.JvDirectoryEdit1->BrowseButton();
    browse->setFocus();
    QTest::keyClick(browse, key);
    EXPECT_EQ(answerer.Seen(), 1);
    QApplication::setActiveWindow(&form);  // the offscreen platform leaves none after a dialog
  }
}

// The controls a run disables do not pass the focus on to one another as they go (a screen
// reader would announce each step): no control has the focus until the run ends, and then
// the one that had it.
TEST_F(MainFormTest, ARunMovesTheFocusToNoControlUntilItEnds) {
  TTestForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  for (QWidget* start : std::vector<QWidget*>{form.JvDirectoryEdit1, form.Button1}) {
    SCOPED_TRACE(start->objectName().toStdString());
    QApplication::setActiveWindow(&form);
    start->setFocus();
    std::vector<QWidget*> focused;
    std::optional<std::vector<QWidget*>> focusedBeforeTheBox;
    const QMetaObject::Connection watch = QObject::connect(
        qApp, &QApplication::focusChanged, [&](QWidget*, QWidget* now) { focused.push_back(now); });
    form.FOnBox = [&](const TShownBox&) { focusedBeforeTheBox = focused; };
    RunOn(form, SampleInstallation());
    QObject::disconnect(watch);
    ASSERT_TRUE(focusedBeforeTheBox.has_value());
    EXPECT_EQ(*focusedBeforeTheBox, std::vector<QWidget*>{nullptr});
    EXPECT_EQ(focused, (std::vector<QWidget*>{nullptr, start}));
  }
}

// What the application is set up with: Qt's own texts in Russian as the window's are, the
// window's icon, and the main window a frame to screen readers.
TEST_F(MainFormTest, QtSpeaksRussianTheWindowHasItsIconAndIsAFrame) {
  TTestForm form;
  QMenu* menu = form.JvDirectoryEdit1->CreateFolderContextMenu();
  QStringList captions;
  for (const QAction* action : menu->actions()) {
    if (!action->isSeparator()) {
      captions.push_back(action->text().section(u'\t', 0, 0).remove(u'&'));
    }
  }
  delete menu;
  EXPECT_TRUE(captions.contains(QString::fromUtf8("Вставить")))
      << captions.join(u',').toStdString();
  EXPECT_TRUE(captions.contains(QString::fromUtf8("Выделить всё")))
      << captions.join(u',').toStdString();

  // The folder browser as the edit opens it, where the platform has none of its own.
  QFileDialog browser;
  browser.setOption(QFileDialog::DontUseNativeDialog);
  browser.setFileMode(QFileDialog::Directory);
  QStringList labels;
  for (const QLabel* label : browser.findChildren<QLabel*>()) {
    labels.push_back(label->text().remove(u'&'));
  }
  EXPECT_TRUE(labels.contains(QString::fromUtf8("Каталог:"))) << labels.join(u',').toStdString();

  QMessageBox box(QMessageBox::Information, QStringLiteral("caption"), QStringLiteral("text"),
                  QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove(u'&'), QString::fromUtf8("Отмена"));

  const QIcon icon = form.windowIcon();
  ASSERT_FALSE(icon.isNull());
  for (const int size : {16, 32, 48, 256}) {
    EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
  }

  const QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&form);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Window);
  EXPECT_EQ(accessible->text(QAccessible::Name), Tarnwick);
}

TEST_F(MainFormTest, FontsAndFaceColour) {
  TTestForm form;
  EXPECT_TRUE(QFontInfo(form.Memo1->font()).fixedPitch());
  EXPECT_EQ(form.Memo1->palette().color(QPalette::Base), form.palette().color(QPalette::Button));
  EXPECT_EQ(form.palette().color(QPalette::Window), form.palette().color(QPalette::Button));
}

// Whatever fonts are installed, the memo's is fixed-pitch where any such font is: asked for
// by name, by the system's monospace family, and by a search of the installed ones.
TEST(MainFormFonts, TheMemoFontIsFixedPitchWhateverIsInstalled) {
  const QStringList installed = QFontDatabase::families();
  const auto fixed = std::find_if(installed.begin(), installed.end(), [](const QString& family) {
    return QFontDatabase::isFixedPitch(family);
  });
  const auto proportional =
      std::find_if(installed.begin(), installed.end(),
                   [](const QString& family) { return !QFontDatabase::isFixedPitch(family); });
  if (fixed == installed.end()) {
    GTEST_SKIP() << "no fixed-pitch font is installed here";
  }
  QStringList asked = {QStringLiteral("Lucida Console"), QStringLiteral("No Such Family"), *fixed};
  if (proportional != installed.end()) {
    asked.push_back(*proportional);
  }
  for (const QString& family : asked) {
    SCOPED_TRACE(family.toStdString());
    const QFont font = FixedPitchFont(family, 12);
    EXPECT_TRUE(QFontInfo(font).fixedPitch()) << QFontInfo(font).family().toStdString();
    EXPECT_EQ(font.pixelSize(), 12);
  }
}

}  // namespace
}  // namespace tarnwick::test
