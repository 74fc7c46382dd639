// The folder edit of the main window: a one-line edit with a browse button, suggestions of
// existing folders while typing, a folder browser (the button or Alt+Down), folders dropped
// from the file manager, and pasted text cut to its first line and freed of the quotes and
// blanks around it that the disk does not need (a pasted file gives its folder). It only ever
// looks at the disk; whether the text names a folder is the check's business, not the edit's.
#pragma once

#include <QLineEdit>
#include <QString>

#include <QClipboard>

class QAction;
class QMenu;
class QMimeData;
class QToolButton;

namespace tarnwick {

// `path` without one trailing separator, unless it is a root ("/", "C:\"), which keeps it.
QString StripTrailingSeparator(const QString& path);

// The folder a dropped item stands for: a folder gives itself, anything else the folder
// holding it; native separators, one trailing separator removed (a root keeps its own).
QString ResolveDroppedFolder(const QString& localPath);

// The local path of the first item of a drop, or the empty text when the drop's first item
// is not a local file or folder.
QString ReadFirstDroppedPath(const QMimeData& data);

class TDirectoryEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TDirectoryEdit(QWidget* parent = nullptr);

  // The browse button inside the edit, a tab stop of its own named for screen readers, and
  // its action (triggering either opens the folder browser).
  QToolButton* BrowseButton() const { return FBrowseButton; }
  QAction* BrowseAction() const { return FBrowseAction; }

  // Opens the folder browser at StartFolder(). OK puts the chosen folder into the edit
  // (without a trailing separator, a root keeps its own) and gives the edit the focus;
  // Cancel changes nothing. Errors are raised to the caller.
  void Browse();

  // Puts what the clipboard (or the selection, `mode`) holds in place of the selection, as a
  // player pastes a folder: a file or folder copied in the file manager as a dropped one;
  // text as PastedPathText gives it, and when that names a file, the folder holding it.
  void PasteFolder(QClipboard::Mode mode = QClipboard::Clipboard);

  // The edit's context menu, its Paste pasting as PasteFolder does. The caller owns it.
  QMenu* CreateFolderContextMenu();

  // Where the browser opens: the edit's text when it names an existing folder; else, when
  // the edit is empty, the folder last chosen through the browser if it still exists; else
  // the root of the current drive.
  QString StartFolder() const;

 protected:
  // Asks the user for a folder, opening at `startFolder`: the platform's folder chooser where
  // there is one, owned by the window, titled «Выберите папку с установленной Torvane». The empty
  // text means Cancel.
  virtual QString AskForFolder(const QString& startFolder);

  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Runs a handler of this widget with the default error handling.
  template <typename THandler>
  void Guarded(THandler&& handler);
  bool TakesDrop(const QMimeData* data) const;

  QAction* FBrowseAction;
  QToolButton* FBrowseButton;
  QString FLastChosenFolder;
};

}  // namespace tarnwick
