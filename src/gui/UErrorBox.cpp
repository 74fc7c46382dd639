#include "gui/UErrorBox.h"

#include <QMessageBox>
#include <cstdio>
#include <exception>

namespace tarnwick {

QString CurrentErrorMessage() {
  try {
    throw;
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  } catch (...) {
    return QString::fromUtf8("Неизвестная ошибка");
  }
}

void ShowErrorBox(QWidget* owner, const QString& message) {
  QMessageBox box(
      QMessageBox::Critical,
      QString::fromUtf8(ApplicationTitle.data(), static_cast<qsizetype>(ApplicationTitle.size())),
      message, QMessageBox::Ok, owner);
  box.exec();
}

void WriteErrorToStderr(const char* message) noexcept {
  std::fputs(message, stderr);
  std::fputc('\n', stderr);
}

}  // namespace tarnwick
