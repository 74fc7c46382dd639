#include "gui/UDirectoryEdit.h"

#include <QAction>
#include <QClipboard>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <QUrl>
#include <QValidator>
#include <algorithm>

#include "gui/UErrorBox.h"
#include "platform/UFolderText.h"

namespace tarnwick {
namespace {

bool IsLineBreak(QChar c) {
  return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// Keeps the edit on one line the way a single-line system edit does with a pasted text: only
// the pasted text's first line goes in. The edit never holds a line break of its own, so any
// break in a new text came with the insertion, which ends at the cursor: everything from the
// first break up to the cursor is the rest of the pasted text and is dropped. This holds for
// every way text gets in (keys, context menu, middle button, a dropped text).
class TFirstLineOnly final : public QValidator {
 public:
  using QValidator::QValidator;

  State validate(QString& input, int& pos) const override {
    qsizetype first = 0;
    while (first < input.size() && !IsLineBreak(input[first])) {
      ++first;
    }
    if (first == input.size()) {
      return Acceptable;
    }
    if (pos > first) {
      input.remove(first, pos - first);
      pos = static_cast<int>(first);
    }
    // Should a break still be left (a text set as a whole), the first line is what stays.
    for (qsizetype i = first; i < input.size(); ++i) {
      if (IsLineBreak(input[i])) {
        input.truncate(i);
        break;
      }
    }
    pos = std::min(pos, static_cast<int>(input.size()));
    return Acceptable;
  }
};

// The browse button: a flat tool button that, with the keyboard's focus, looks as it does under
// the pointer, since a flat one shows no focus of its own in every style.
class TBrowseButton final : public QToolButton {
 public:
  using QToolButton::QToolButton;

 protected:
  // Enter presses it while it has the focus, as Space does.
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
      event->accept();
      click();
      return;
    }
    QToolButton::keyPressEvent(event);
  }

  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    if (hasFocus()) {
      option.state |= QStyle::State_MouseOver | QStyle::State_Raised;
    }
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
  }
};

bool IsRoot(const QString& path) {
  return QDir(path).isRoot();
}

// The root of the drive holding the current folder ("/" where there are no drives).
QString FindCurrentDriveRoot() {
  QDir folder(QDir::currentPath());
  while (folder.cdUp()) {
  }
  return QDir::toNativeSeparators(folder.path());
}

// Qt's file dialog writes its history, last folder and layout into the user's settings
// (QtProject.conf) whenever one closes, and no option of the dialog stops it; the window keeps
// no settings. So Qt's settings are placed under /dev/null: a file, beneath which no settings
// file can be made (not even by root), and from which none is read.
void PointQtSettingsAtNothing() {
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
      QSettings::setPath(format, scope, QStringLiteral("/dev/null"));
    }
  }
}

}  // namespace

QString StripTrailingSeparator(const QString& path) {
  QString result = path;
  if (result.size() > 1 && (result.endsWith(u'/') || result.endsWith(QDir::separator())) &&
      !IsRoot(result)) {
    result.chop(1);
  }
  return result;
}

QString ResolveDroppedFolder(const QString& localPath) {
  QString folder = QDir::fromNativeSeparators(localPath);
  if (!QFileInfo(folder).isDir()) {
    folder.truncate(folder.lastIndexOf(u'/') + 1);
  }
  return StripTrailingSeparator(QDir::toNativeSeparators(folder));
}

QString ReadFirstDroppedPath(const QMimeData& data) {
  if (!data.hasUrls()) {
    return {};
  }
  const QList<QUrl> urls = data.urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) {
    return {};
  }
  return urls.first().toLocalFile();
}

TDirectoryEdit::TDirectoryEdit(QWidget* parent) : QLineEdit(parent) {
  setValidator(new TFirstLineOnly(this));
  setAcceptDrops(true);

  // Suggestions: the existing folders of the file system, read in the background by the model.
  auto* folders = new QFileSystemModel(this);
  folders->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
  folders->setRootPath(QString());
  auto* completer = new QCompleter(folders, this);
  completer->setCompletionMode(QCompleter::PopupCompletion);
  setCompleter(completer);
  // The model lists a folder only once something asks for it; ask for the folder being typed
  // in, so that suggestions come also for a text that was pasted or prefilled.
  connect(this, &QLineEdit::textEdited, folders, [folders](const QString& typed) {
    const QString path = QDir::fromNativeSeparators(typed);
    const qsizetype cut = path.lastIndexOf(u'/');
    if (cut >= 0) {
      folders->index(path.left(cut + 1));
    }
  });

  // A button of its own inside the edit's frame rather than the edit's action icon, which
  // takes no focus: the keyboard reaches it with Tab, and it shows when it has the focus.
  const QString name = QString::fromUtf8("Выбрать папку");
  FBrowseAction = new QAction(style()->standardIcon(QStyle::SP_DirOpenIcon), name, this);
  connect(FBrowseAction, &QAction::triggered, this, [this] { Guarded([this] { Browse(); }); });
  FBrowseButton = new TBrowseButton(this);
  FBrowseButton->setObjectName(QStringLiteral("BrowseButton"));
  FBrowseButton->setDefaultAction(FBrowseAction);
  FBrowseButton->setAutoRaise(true);
  FBrowseButton->setFocusPolicy(Qt::TabFocus);
  FBrowseButton->setCursor(Qt::ArrowCursor);
  FBrowseButton->setAccessibleName(name);
}

void TDirectoryEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  // A square at the right end inside the frame; the text stops short of it.
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  const int side = std::max(height() - 2 * frame, 0);
  FBrowseButton->setGeometry(width() - frame - side, frame, side, side);
  const int icon = std::min(style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this),
                            std::max(side - 2, 0));
  FBrowseButton->setIconSize(QSize(icon, icon));
  setTextMargins(0, 0, side, 0);
}

template <typename THandler>
void TDirectoryEdit::Guarded(THandler&& handler) {
  RunGuarded(std::forward<THandler>(handler),
             [this](const QString& message) { ShowErrorBox(window(), message); });
}

QString TDirectoryEdit::StartFolder() const {
  const QString typed = text();
  if (!typed.isEmpty() && QFileInfo(typed).isDir()) {
    return typed;
  }
  if (typed.isEmpty() && !FLastChosenFolder.isEmpty() && QFileInfo(FLastChosenFolder).isDir()) {
    return FLastChosenFolder;
  }
  return FindCurrentDriveRoot();
}

void TDirectoryEdit::Browse() {
  const QString chosen = AskForFolder(StartFolder());
  if (chosen.isEmpty()) {
    return;
  }
  const QString folder = StripTrailingSeparator(QDir::toNativeSeparators(chosen));
  FLastChosenFolder = folder;
  setText(folder);
  setFocus(Qt::OtherFocusReason);
}

QString TDirectoryEdit::AskForFolder(const QString& startFolder) {
  // Built by hand rather than through getExistingDirectory, for its settings; it is the
  // platform's chooser wherever the platform offers one.
  PointQtSettingsAtNothing();
  const QString title = QString::fromUtf8("Выберите папку с установленной Torvane");
  QFileDialog dialog(window(), title, startFolder);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (dialog.exec() != QDialog::Accepted) {
    return {};
  }
  const QStringList chosen = dialog.selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.first();
}

void TDirectoryEdit::PasteFolder(QClipboard::Mode mode) {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
  if (isReadOnly() || data == nullptr) {
    return;
  }
  QString folder;
  if (const QString copied = ReadFirstDroppedPath(*data); !copied.isEmpty()) {
    folder = ResolveDroppedFolder(copied);
  } else {
    const QByteArray text = data->text().toUtf8();
    folder = QString::fromStdString(PastedPathText(std::string_view(text.data(), text.size())));
    const QFileInfo named(folder);
    if (named.exists() && !named.isDir()) {
      folder = ResolveDroppedFolder(folder);
    }
  }
  insert(folder);
}

QMenu* TDirectoryEdit::CreateFolderContextMenu() {
  QMenu* menu = createStandardContextMenu();
  // Paste is rewired, the others stay as they are. Newer Qt names its standard actions; this
  // one knows Paste by its caption, which it translates as Qt does.
  for (QAction* action : menu->actions()) {
    if (action->objectName() == QStringLiteral("edit-paste") ||
        action->text().section(u'\t', 0, 0) == QLineEdit::tr("&Paste")) {
      disconnect(action, &QAction::triggered, nullptr, nullptr);
      connect(action, &QAction::triggered, this, [this] { Guarded([this] { PasteFolder(); }); });
      action->setObjectName(QStringLiteral("edit-paste"));
    }
  }
  return menu;
}

void TDirectoryEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Down && event->modifiers() == Qt::AltModifier) {
    event->accept();
    Guarded([this] { Browse(); });
    return;
  }
  // A chord with Alt is a command, never text: one that matches nothing types nothing, and
  // goes on to the window, which knows the keys of its commands in every layout. (AltGr is a
  // level shift on Linux, not Alt, so the characters it types still come in.)
  if (event->modifiers().testFlag(Qt::AltModifier) && !event->text().isEmpty()) {
    event->ignore();
    return;
  }
  if (event->matches(QKeySequence::Paste)) {
    event->accept();
    Guarded([this] { PasteFolder(); });
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TDirectoryEdit::mouseReleaseEvent(QMouseEvent* event) {
  // The middle button pastes the selection where the system has one (X11).
  if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
    event->accept();
    deselect();
    Guarded([this] { PasteFolder(QClipboard::Selection); });
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

void TDirectoryEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = CreateFolderContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void TDirectoryEdit::changeEvent(QEvent* event) {
  // A disabled edit takes no drops either (the window disables it for the length of a run).
  if (event->type() == QEvent::EnabledChange) {
    setAcceptDrops(isEnabled());
  }
  QLineEdit::changeEvent(event);
}

bool TDirectoryEdit::TakesDrop(const QMimeData* data) const {
  return isEnabled() && data != nullptr && !ReadFirstDroppedPath(*data).isEmpty();
}

void TDirectoryEdit::dragEnterEvent(QDragEnterEvent* event) {
  if (TakesDrop(event->mimeData())) {
    event->acceptProposedAction();
    return;
  }
  QLineEdit::dragEnterEvent(event);
}

void TDirectoryEdit::dragMoveEvent(QDragMoveEvent* event) {
  if (TakesDrop(event->mimeData())) {
    event->acceptProposedAction();
    return;
  }
  QLineEdit::dragMoveEvent(event);
}

void TDirectoryEdit::dropEvent(QDropEvent* event) {
  if (!isEnabled()) {
    event->ignore();
    return;
  }
  if (!TakesDrop(event->mimeData())) {
    QLineEdit::dropEvent(event);
    return;
  }
  event->acceptProposedAction();
  Guarded(
      [this, event] { setText(ResolveDroppedFolder(ReadFirstDroppedPath(*event->mimeData()))); });
}

}  // namespace tarnwick
