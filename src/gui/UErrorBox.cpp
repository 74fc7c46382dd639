/*
 * Supplies the two halves of error reporting: rethrown-free text for the current exception, and a
 * blocking box to show it.
 */
#include "gui/UErrorBox.h"

#include <QMessageBox>

#include "window/UFormDesign.h"

namespace tarnwick {

QString CurrentErrorMessage() {
  return QString::fromStdString(DescribeCurrentError());
}

void ShowErrorBox(QWidget* owner, const QString& message) {
  QMessageBox box(
      QMessageBox::Critical,
      QString::fromUtf8(ApplicationTitle.data(), static_cast<qsizetype>(ApplicationTitle.size())),
      message, QMessageBox::Ok, owner);
  // Spins a nested event loop: timers and repaints still run meanwhile.
  box.exec();
}

}  // namespace tarnwick
