// The folder edit: where its browser opens and what OK and Cancel do, the keys that open it,
// pasted text, dropped items and the folder suggestions.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "UGuiTestSupport.h"
#include "gui/UDirectoryEdit.h"
#include "support/UTempFolder.h"

namespace tarnwick::test {
namespace {

// The edit with its browser replaced: it notes where it would open and gives scripted answers.
class TTestEdit final : public TDirectoryEdit {
 public:
  std::vector<QString> FStartFolders;
  QString FAnswer;  // the folder chosen; empty for Cancel

 protected:
  QString AskForFolder(const QString& startFolder) override {
    FStartFolders.push_back(startFolder);
    return FAnswer;
  }
};

// Shows the edit in a window of its own with the focus elsewhere, so focus changes show.
class DirectoryEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FWindow.resize(400, 60);
    FEdit->setGeometry(0, 0, 300, 24);
    FOther->setGeometry(0, 30, 300, 24);
    FWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FWindow));
    QApplication::setActiveWindow(&FWindow);
    FOther->setFocus();
  }

  QWidget FWindow;
  TTestEdit* FEdit = new TTestEdit;
  QLineEdit* FOther = new QLineEdit(&FWindow);

 public:
  DirectoryEditTest() { FEdit->setParent(&FWindow); }
};

TEST_F(DirectoryEditTest, BrowserOpensWhereTheRulesSay) {
  TTempFolder temp;
  const std::string chosen = temp.MakeFolder("Chosen");
  const std::string typed = temp.MakeFolder("Typed");
  const QString root = QDir::toNativeSeparators(QDir::rootPath());

  FEdit->Browse();  // empty edit, nothing chosen yet: the root
  FEdit->FAnswer = FromUtf8(chosen);
  FEdit->Browse();  // still the root; now "Chosen" is the last folder chosen
  FEdit->FAnswer.clear();
  FEdit->setText(FromUtf8(typed));
  FEdit->Browse();  // an existing folder in the edit: there
  FEdit->setText(FromUtf8(temp.PathOf("Missing")));
  FEdit->Browse();  // a text naming no folder: the root, not the last chosen
  FEdit->clear();
  FEdit->Browse();  // empty again: the last chosen folder
  std::filesystem::remove(chosen);
  FEdit->Browse();  // which is gone now: the root

  EXPECT_EQ(FEdit->FStartFolders,
            (std::vector<QString>{root, root, FromUtf8(typed), root, FromUtf8(chosen), root}));
}

TEST_F(DirectoryEditTest, OkPutsTheFolderAndFocusesTheEditCancelChangesNothing) {
  struct TCase {
    QString FChosen;
    QString FShown;
  };
  for (const TCase& test :
       {TCase{QStringLiteral("/games/Torvane"), QStringLiteral("/games/Torvane")},
        TCase{QStringLiteral("/games/Torvane/"), QStringLiteral("/games/Torvane")},
        TCase{QStringLiteral("/"), QStringLiteral("/")}}) {
    SCOPED_TRACE(test.FChosen.toStdString());
    FOther->setFocus();
    FEdit->setText(QStringLiteral("before"));
    FEdit->FAnswer = test.FChosen;
    FEdit->Browse();
    EXPECT_EQ(FEdit->text(), test.FShown);
    EXPECT_TRUE(FEdit->hasFocus());
  }
  FOther->setFocus();
  FEdit->setText(QStringLiteral("before"));
  FEdit->FAnswer.clear();
  FEdit->Browse();
  EXPECT_EQ(FEdit->text(), QStringLiteral("before"));
  EXPECT_FALSE(FEdit->hasFocus());
}

TEST_F(DirectoryEditTest, AltDownAndTheBrowseButtonOpenTheBrowser) {
  FEdit->setFocus();
  QTest::keyClick(FEdit, Qt::Key_Down);
  EXPECT_EQ(FEdit->FStartFolders.size(), 0u);
  QTest::keyClick(FEdit, Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(FEdit->FStartFolders.size(), 1u);
  FEdit->BrowseAction()->trigger();
  EXPECT_EQ(FEdit->FStartFolders.size(), 2u);
}

// The browser itself: modal, owned by the window, with its title, for folders, opening at the
// start folder; Cancel leaves the edit as it was.
TEST(DirectoryEditBrowser, OpensOwnedAndTitledAtTheStartFolder) {
  TTempFolder temp;
  const std::string start = temp.MakeFolder("Start");
  QWidget window;
  auto* edit = new TDirectoryEdit(&window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  edit->setText(FromUtf8(start));

  const TDialogAnswerer answerer([&](QWidget& shown) {
    auto* dialog = qobject_cast<QFileDialog*>(&shown);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parentWidget(), &window);
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Выберите папку с установленной Torvane"));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_EQ(dialog->directory().absolutePath(), FromUtf8(start));
    dialog->reject();
  });
  edit->BrowseAction()->trigger();
  EXPECT_EQ(answerer.Seen(), 1);
  EXPECT_EQ(edit->text(), FromUtf8(start));
}

// The window keeps no settings: the browser, used and closed, leaves nothing in the user's
// home, where Qt's dialog would otherwise keep its history and last folder. (Qt looks up where
// its settings go once in a process; CTest runs each test in a process of its own, so that is
// here, in the home set up below.)
TEST(DirectoryEditBrowser, LeavesNothingInTheHome) {
  TTempFolder home;
  const TEnvironmentVariable homeVariable("HOME", QByteArray::fromStdString(home.Path()));
  const TEnvironmentVariable config("XDG_CONFIG_HOME",
                                    QByteArray::fromStdString(home.PathOf(".config")));
  const TEnvironmentVariable data("XDG_DATA_HOME",
                                  QByteArray::fromStdString(home.PathOf(".local/share")));
  const TEnvironmentVariable cache("XDG_CACHE_HOME",
                                   QByteArray::fromStdString(home.PathOf(".cache")));
  TTempFolder temp;
  const std::string chosen = temp.MakeFolder("Chosen");
  {
    QWidget window;
    auto* edit = new TDirectoryEdit(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    edit->setText(FromUtf8(chosen));
    for (int use = 0; use < 2; ++use) {  // Cancel, then OK
      const TDialogAnswerer answerer([use](QWidget& shown) {
        auto* dialog = qobject_cast<QFileDialog*>(&shown);
        ASSERT_NE(dialog, nullptr);
        if (use == 0) {
          dialog->reject();
        } else {
          static_cast<QDialog*>(dialog)->accept();  // the file dialog's own, for its folder
        }
      });
      edit->BrowseAction()->trigger();
      EXPECT_EQ(answerer.Seen(), 1);
    }
    EXPECT_EQ(edit->text(), FromUtf8(chosen));
  }
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home.Path())) {
    written.push_back(entry.path().string());
  }
  EXPECT_TRUE(written.empty()) << "written: " << testing::PrintToString(written);
}

// Pasted text keeps its first line only, wherever it goes in.
TEST_F(DirectoryEditTest, PasteKeepsTheFirstLine) {
  struct TCase {
    QString FClipboard;
    bool FSelectAll;
    QString FExpected;
  };
  const std::vector<TCase> cases = {
      {QStringLiteral("abc"), false, QStringLiteral("XYabcZ")},
      {QStringLiteral("abc\ndef"), false, QStringLiteral("XYabcZ")},
      {QStringLiteral("abc\r\ndef\r\nghi"), false, QStringLiteral("XYabcZ")},
      {QStringLiteral("\nabc"), false, QStringLiteral("XYZ")},
      {QStringLiteral("abc\ndef"), true, QStringLiteral("abc")},
  };
  FEdit->setFocus();
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.FClipboard.toStdString());
    QGuiApplication::clipboard()->setText(test.FClipboard);
    FEdit->setText(QStringLiteral("XYZ"));
    if (test.FSelectAll) {
      FEdit->selectAll();
    } else {
      FEdit->setCursorPosition(2);
    }
    QTest::keyClick(FEdit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(FEdit->text(), test.FExpected);
  }
}

// A folder as players paste it: in quotes or with blanks around it (gone where the disk does
// not need them), a file's path or a file copied in the file manager (its folder), by keys
// and by the context menu alike.
TEST_F(DirectoryEditTest, PastedFolderTextLosesItsQuotesAndBlanksAndAFileGivesItsFolder) {
  TTempFolder place;
  const QString folder = FromUtf8(place.MakeFolder("Игры/My Torvane"));
  const QString game = FromUtf8(place.WriteFile("Игры/My Torvane/bin/VX_Game.exe"));
  const QString spaced = FromUtf8(place.MakeFolder("Torvane "));
  const QString missing = FromUtf8(place.PathOf("Нет"));
  struct TCase {
    const char* FName;
    QString FText;
    QList<QUrl> FUrls;
    QString FExpected;
  };
  const std::vector<TCase> cases = {
      {"copied as a path", u'"' + folder + u'"', {}, folder},
      {"blanks around it",
       QStringLiteral("  \t") + folder + QStringLiteral(" \r\nmore"),
       {},
       folder},
      {"a missing folder in quotes", QStringLiteral(" \"") + missing + u'"', {}, missing},
      {"a file", u'"' + game + u'"', {}, folder + QStringLiteral("/bin")},
      {"a file copied in the file manager",
       {},
       {QUrl::fromLocalFile(game)},
       folder + QStringLiteral("/bin")},
      {"a name ending in a space", spaced + QStringLiteral("\n"), {}, spaced},
  };
  const auto put = [](const TCase& test) {
    auto* data = new QMimeData;
    if (!test.FUrls.isEmpty()) {
      data->setUrls(test.FUrls);
    } else {
      data->setText(test.FText);
    }
    QGuiApplication::clipboard()->setMimeData(data);
  };
  FEdit->setFocus();
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.FName);
    put(test);
    FEdit->setText(QStringLiteral("old"));
    FEdit->selectAll();
    QTest::keyClick(FEdit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(FEdit->text(), test.FExpected);

    put(test);
    FEdit->setText(QStringLiteral("old"));
    FEdit->selectAll();
    const std::unique_ptr<QMenu> menu(FEdit->CreateFolderContextMenu());
    auto* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"));
    ASSERT_NE(paste, nullptr);
    paste->trigger();
    EXPECT_EQ(FEdit->text(), test.FExpected);
  }
}

// Sends a drag of `urls` onto the edit and drops it there; true when the drop was taken.
bool DropOn(QWidget* target, const QList<QUrl>& urls) {
  QMimeData data;
  data.setUrls(urls);
  const QPointF inside(10, 10);
  QDragEnterEvent enter(inside.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) {
    return false;
  }
  QDropEvent drop(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

TEST_F(DirectoryEditTest, DropTakesTheFolderOfTheFirstItem) {
  TTempFolder temp;
  const std::string folder = temp.MakeFolder("Torvane");
  const std::string file = temp.WriteFile("Torvane/data/readme.txt");
  const auto local = [](const std::string& path) { return QUrl::fromLocalFile(FromUtf8(path)); };
  struct TCase {
    const char* FName;
    QList<QUrl> FUrls;
    QString FExpected;  // the empty text: the drop is refused
  };
  const std::vector<TCase> cases = {
      {"a folder", {local(folder)}, FromUtf8(folder)},
      {"a folder with a trailing separator", {local(folder + "/")}, FromUtf8(folder)},
      {"a file", {local(file)}, FromUtf8(temp.PathOf("Torvane/data"))},
      {"the first of two", {local(file), local(folder)}, FromUtf8(temp.PathOf("Torvane/data"))},
      {"the root", {local("/")}, QStringLiteral("/")},
      {"not a local item", {QUrl(QStringLiteral("https://example.org/x")), local(folder)}, {}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.FName);
    FEdit->setText(QStringLiteral("before"));
    const bool taken = DropOn(FEdit, test.FUrls);
    EXPECT_EQ(taken, !test.FExpected.isEmpty());
    EXPECT_EQ(FEdit->text(), taken ? test.FExpected : QStringLiteral("before"));
  }
  // A disabled edit takes no drops.
  FEdit->setEnabled(false);
  FEdit->setText(QStringLiteral("before"));
  EXPECT_FALSE(DropOn(FEdit, {local(folder)}));
  EXPECT_EQ(FEdit->text(), QStringLiteral("before"));
}

// While typing, the edit suggests the existing folders that begin with the text, not files.
TEST_F(DirectoryEditTest, SuggestsExistingFolders) {
  TTempFolder temp;
  temp.MakeFolder("Alpha");
  temp.MakeFolder("Alps");
  temp.WriteFile("Album.txt");
  temp.MakeFolder("Beta");
  QCompleter* completer = FEdit->completer();
  ASSERT_NE(completer, nullptr);

  // Typed as a person would, the last letter by hand; the folder model reads the disk in the
  // background, so the suggestions are waited for, but not for ever.
  FEdit->setFocus();
  FEdit->setText(FromUtf8(temp.PathOf("A")));
  QTest::keyClick(FEdit, Qt::Key_L);
  QStringList suggested;
  for (int attempt = 0; attempt < 1000 && suggested.size() < 2; ++attempt) {
    QCoreApplication::processEvents();
    QThread::msleep(10);
    suggested.clear();
    for (int row = 0; row < completer->completionCount(); ++row) {
      completer->setCurrentRow(row);
      suggested << QFileInfo(completer->currentCompletion()).fileName();
    }
  }
  suggested.sort();
  EXPECT_EQ(suggested, (QStringList{QStringLiteral("Alpha"), QStringLiteral("Alps")}));
}

}  // namespace
}  // namespace tarnwick::test
