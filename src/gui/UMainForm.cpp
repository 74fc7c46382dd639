#include "gui/UMainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <algorithm>
#include <memory>

#include "gui/UDirectoryEdit.h"
#include "window/UFormDesign.h"

namespace tarnwick {
namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A report line for the memo, its control characters shown as the windows' design shows them
// (MemoCharacter).
QString MemoLine(std::string_view line) {
  QString text = FromUtf8(line);
  for (QChar& c : text) {
    c = QChar(MemoCharacter(c.unicode()));
  }
  return text;
}

// Where a control designed at `place` goes in a client area of `client`.
QRect PlaceFor(const TControlPlace& place, const QSize& client) {
  const TControlRect rect = FollowAnchors(place, client.width(), client.height());
  return QRect(rect.Left, rect.Top, rect.Width, rect.Height);
}

// The frame a window manager will probably put around the window, as the style measures
// one: the real one is only known once the window is shown.
QMargins LikelyFrame(const QWidget& window) {
  const int border = window.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &window);
  const int title = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
  return QMargins(border, title + border, border, border);
}

// The window's two commands on the keyboard, with Alt: the key that carries П in the Russian
// layout (G in a Latin one) moves to the folder, the one that carries р (H) checks. Players
// switch layouts while typing a path, so the key decides, not the letter it gives: Qt's own
// mnemonics (the captions' '&') answer only to the letter of the active layout.
enum class TAltCommand { acNone, acFolder, acCheck };

// XKB's key codes of those keys (Linux's KEY_G and KEY_H plus 8), which Qt passes on as the
// native scan code under X11 and Wayland alike.
constexpr quint32 FolderKeyCode = 42;
constexpr quint32 CheckKeyCode = 43;

TAltCommand FindAltCommand(const QKeyEvent& event) {
  const Qt::KeyboardModifiers others = Qt::ControlModifier | Qt::MetaModifier;
  if (!event.modifiers().testFlag(Qt::AltModifier) || (event.modifiers() & others) != 0) {
    return TAltCommand::acNone;
  }
  if (event.nativeScanCode() != 0) {
    return event.nativeScanCode() == FolderKeyCode  ? TAltCommand::acFolder
           : event.nativeScanCode() == CheckKeyCode ? TAltCommand::acCheck
                                                    : TAltCommand::acNone;
  }
  // A platform that does not say which key it was: the letter in either layout.
  switch (event.key()) {
    case Qt::Key_G:
    case u'П':
      return TAltCommand::acFolder;
    case Qt::Key_H:
    case u'Р':
      return TAltCommand::acCheck;
    default:
      return TAltCommand::acNone;
  }
}

// `family` at `pixelSize` where it is installed, else the platform's font of that kind.
QFont PickFont(const char* family, QFontDatabase::SystemFont fallback, int pixelSize) {
  const QString name = QString::fromUtf8(family);
  QFont font =
      QFontDatabase::families().contains(name) ? QFont(name) : QFontDatabase::systemFont(fallback);
  font.setPixelSize(pixelSize);
  return font;
}

}  // namespace

QRect PlaceInAvailableGeometry(const QRect& available, const QSize& client, const QMargins& frame) {
  const QSize room = available.size().shrunkBy(frame).expandedTo(QSize(0, 0));
  QRect outer(QPoint(0, 0), client.boundedTo(room).grownBy(frame));
  outer.moveCenter(available.center());
  // Rounded down, moveCenter can put an odd-sized frame one pixel before the area.
  outer.moveTopLeft(
      QPoint(std::max(outer.left(), available.left()), std::max(outer.top(), available.top())));
  return outer.marginsRemoved(frame);
}

QFont FixedPitchFont(const QString& family, int pixelSize) {
  QFont font(family);
  font.setPixelSize(pixelSize);
  if (!QFontDatabase::families().contains(family)) {
    // Not the theme's fixed font: on some desktops that is a proportional one.
    font.setFamilies({QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
  }
  if (!QFontInfo(font).fixedPitch()) {
    for (const QString& installed : QFontDatabase::families()) {
      if (QFontDatabase::isFixedPitch(installed)) {
        font.setFamilies({installed});
        break;
      }
    }
  }
  return font;
}

TMainForm::TMainForm(QWidget* parent)
    : QWidget(parent),
      lblTorvanePath(new QLabel(FromUtf8(LabelCaption), this)),
      JvDirectoryEdit1(new TDirectoryEdit(this)),
      Button1(new QPushButton(FromUtf8(ButtonCaption), this)),
      Memo1(new QPlainTextEdit(this)),
      StatusBar1(new QStatusBar(this)) {
  setObjectName(QStringLiteral("MainForm"));
  lblTorvanePath->setObjectName(QStringLiteral("lblTorvanePath"));
  JvDirectoryEdit1->setObjectName(QStringLiteral("JvDirectoryEdit1"));
  Button1->setObjectName(QStringLiteral("Button1"));
  Memo1->setObjectName(QStringLiteral("Memo1"));
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  setWindowTitle(FromUtf8(ApplicationTitle));

  // The face colour of buttons for the window and the memo's background.
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  setAutoFillBackground(true);
  setFont(PickFont("Tahoma", QFontDatabase::GeneralFont, 11));

  QPalette memoFace = Memo1->palette();
  memoFace.setColor(QPalette::Base, face.color(QPalette::Button));
  Memo1->setPalette(memoFace);
  Memo1->setFont(FixedPitchFont(QStringLiteral("Lucida Console"), 12));
  Memo1->setReadOnly(true);
  Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setUndoRedoEnabled(false);  // the report is never edited; no history to keep
  Memo1->setTabChangesFocus(true);
  Memo1->setAccessibleName(QString::fromUtf8("Отчёт проверки"));
  // Alt+П moves to the edit, and screen readers name the edit after the label.
  lblTorvanePath->setBuddy(JvDirectoryEdit1);

  connect(Button1, &QPushButton::clicked, this, [this] { HandleButton1Click(); });
  // Enter presses the button while it has the focus, as Space does (the window still has no
  // default button: Enter in the edit does nothing).
  Button1->setAutoDefault(true);

  // The caret moves without saying so when a selection is made (Ctrl+A): the selection's
  // changes tell of that.
  connect(Memo1, &QPlainTextEdit::cursorPositionChanged, this, [this] { ReportMemoCaret(); });
  connect(Memo1, &QPlainTextEdit::selectionChanged, this, [this] { ReportMemoCaret(); });
  setTabOrder(JvDirectoryEdit1, JvDirectoryEdit1->BrowseButton());
  setTabOrder(JvDirectoryEdit1->BrowseButton(), Memo1);
  setTabOrder(Memo1, Button1);

  setMinimumSize(MinimumClientWidth, MinimumClientHeight);
  QRect placed(0, 0, DesignClientWidth, DesignClientHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    placed =
        PlaceInAvailableGeometry(screen->availableGeometry(), placed.size(), LikelyFrame(*this));
  }
  setGeometry(placed);
  LayOutControls();

  ReplaceMemoText(Banner());
  RunGuarded([this] { FormCreate(); });
  JvDirectoryEdit1->setFocus(Qt::OtherFocusReason);
}

TMainForm::~TMainForm() = default;

std::string TMainForm::ReadFolderText() {
  return JvDirectoryEdit1->text().toUtf8().toStdString();
}

void TMainForm::WriteFolderText(std::string_view folder) {
  JvDirectoryEdit1->setText(FromUtf8(folder));
}

void TMainForm::EnableRunControls(bool enabled) noexcept {
  if (!enabled) {
    QWidget* focus = focusWidget();
    FLastFocus = focus != nullptr && isAncestorOf(focus) ? focus : nullptr;
    // Disabled with the focus, a control would pass it on along the tab chain, through the
    // browse button that is being disabled too; a screen reader would announce each step.
    // The focus rests nowhere for the length of the run instead.
    if (focus != nullptr) {
      focus->clearFocus();
    }
  }
  JvDirectoryEdit1->setEnabled(enabled);
  Button1->setEnabled(enabled);
  if (enabled && FLastFocus != nullptr && FLastFocus->isEnabled()) {
    // Also when the window is not active: it then has the focus once it is again.
    FLastFocus->setFocus(Qt::OtherFocusReason);
  }
}

void TMainForm::PresentMessageBox(const QString& text, const QString& caption,
                                  QMessageBox::Icon icon) {
  QMessageBox box(icon, caption, text, QMessageBox::Ok, this);
  box.exec();
}

void TMainForm::ShowBox(std::string_view text, std::string_view caption, TMessageIcon icon) {
  PresentMessageBox(
      FromUtf8(text), FromUtf8(caption),
      icon == TMessageIcon::miError ? QMessageBox::Critical : QMessageBox::Information);
}

void TMainForm::ProcessPendingEvents() {
  QCoreApplication::processEvents();
}

void TMainForm::ReplaceMemoText(std::string_view text) {
  // The memo keeps its lines apart by "\n" whatever the platform's line break.
  QString unicode = FromUtf8(text);
  unicode.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  Memo1->setPlainText(unicode);
}

void TMainForm::AppendMemoLines(std::span<const std::string> lines) {
  QString batch;
  for (const std::string& line : lines) {
    batch += MemoLine(line);
    batch += u'\n';
  }
  // One edit for the whole batch: the memo lays out and resizes its scroll range once.
  QTextCursor end(Memo1->document());
  end.movePosition(QTextCursor::End);
  end.beginEditBlock();
  end.insertText(batch);
  end.endEditBlock();
  KeepNewestLineInView();
  // A caret at the end moves with the lines added, without always saying so.
  ReportMemoCaret();
}

void TMainForm::ShowStatusText(std::string_view text) {
  if (text.empty()) {
    StatusBar1->clearMessage();
  } else {
    StatusBar1->showMessage(MemoLine(text));
  }
}

void TMainForm::ReportMemoCaret() {
  // A block is one of the memo's lines, however it is laid out.
  const int line = Memo1->textCursor().blockNumber();
  RunGuarded([this, line] { MemoCaretMoved(static_cast<std::size_t>(line)); });
}

void TMainForm::CloseWindow() {
  close();
}

void TMainForm::KeepNewestLineInView() {
  QScrollBar* bar = Memo1->verticalScrollBar();
  bar->setValue(bar->maximum());
}

void TMainForm::keyPressEvent(QKeyEvent* event) {
  // Alt chords no control took come here (the folder edit passes them on rather than typing).
  switch (FindAltCommand(*event)) {
    case TAltCommand::acFolder:
      event->accept();
      if (JvDirectoryEdit1->isEnabled()) {
        // As the label's mnemonic does: the edit's text is selected.
        JvDirectoryEdit1->setFocus(Qt::ShortcutFocusReason);
      }
      return;
    case TAltCommand::acCheck:
      event->accept();
      if (Button1->isEnabled()) {
        Button1->animateClick();  // as the button's mnemonic does: seen pressed, then clicked
      }
      return;
    case TAltCommand::acNone:
      break;
  }
  QWidget::keyPressEvent(event);
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOutControls();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (!CloseQuery()) {
    // The run goes on to its end and shows its box; the window closes after it.
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void TMainForm::LayOutControls() {
  const QSize client = size();
  // The label sizes itself to its caption, as a label does, from its fixed top-left corner.
  const QRect label = PlaceFor(LabelPlace, client);
  lblTorvanePath->setGeometry(
      QRect(label.topLeft(), label.size().expandedTo(lblTorvanePath->sizeHint())));
  JvDirectoryEdit1->setGeometry(PlaceFor(EditPlace, client));
  Button1->setGeometry(PlaceFor(ButtonPlace, client));
  Memo1->setGeometry(PlaceFor(MemoPlace, client));
  StatusBar1->setGeometry(PlaceFor(StatusBarPlace, client));
}

}  // namespace tarnwick
