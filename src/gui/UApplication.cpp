#include "gui/UApplication.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "gui/UMainForm.h"
#include "window/UFormDesign.h"

namespace tarnwick {
namespace {

// The main window is a plain widget, which screen readers would be told is a filler; it is
// the application's frame.
QAccessibleInterface* MakeMainWindowInterface(const QString&, QObject* object) {
  if (auto* form = qobject_cast<TMainForm*>(object)) {
    return new QAccessibleWidget(form, QAccessible::Window);
  }
  return nullptr;
}

// The icon drawn from packaging/tarnwick.svg at the sizes window managers and task bars ask
// for (the build renders them: Qt draws no SVG without a plugin of its own).
QIcon LoadWindowIcon() {
  QIcon icon;
  const QDir sizes(QStringLiteral(":/tarnwick/icons"));
  for (const QString& name : sizes.entryList(QDir::Files)) {
    icon.addFile(sizes.filePath(name));
  }
  return icon;
}

}  // namespace

bool SetUpApplication(QApplication& application) {
  const QString title =
      QString::fromUtf8(ApplicationTitle.data(), static_cast<qsizetype>(ApplicationTitle.size()));
  QApplication::setApplicationName(title);
  // Lets the desktop match the window to the installed tarnwick.desktop (its name and icon).
  QGuiApplication::setDesktopFileName(QStringLiteral("tarnwick"));
  QApplication::setWindowIcon(LoadWindowIcon());
  QAccessible::installFactory(&MakeMainWindowInterface);

  auto* qtTexts = new QTranslator(&application);
  if (!qtTexts->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete qtTexts;
    return false;
  }
  QCoreApplication::installTranslator(qtTexts);
  return true;
}

}  // namespace tarnwick
