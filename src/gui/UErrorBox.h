// The window's default error handling: every handler Qt calls runs through RunGuarded, so no
// exception ever crosses Qt's event loop; the error is shown to the user and the program goes
// on. Nothing here decides what a handler does.
#pragma once

#include <QString>
#include <string_view>
#include <utility>

#include "window/URunSession.h"

class QWidget;

namespace tarnwick {

// The message of the exception being handled, as Unicode text (its UTF-8 decoded, bad bytes
// shown as replacement characters). Call only inside a catch block.
QString CurrentErrorMessage();

// Shows `message` in a modal box owned by `owner`, with the caption "Tarnwick", the error icon
// and an OK button; returns when the user closes it.
void ShowErrorBox(QWidget* owner, const QString& message);

// Runs `handler`; an exception it raises is passed, as its message, to `showError` instead of
// leaving. Should that fail as well, a note goes to stderr and nothing escapes.
template <typename THandler, typename TShowError>
void RunGuarded(THandler&& handler, TShowError&& showError) noexcept {
  try {
    std::forward<THandler>(handler)();
  } catch (...) {
    try {
      std::forward<TShowError>(showError)(CurrentErrorMessage());
    } catch (...) {
      WriteErrorToStderr("Tarnwick: an error could not be shown");
    }
  }
}

}  // namespace tarnwick
