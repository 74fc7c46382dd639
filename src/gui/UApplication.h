// The application as the window needs it, set once before the window is made: its name (and no
// display name, which Qt would append to every window's title, the boxes' own included), the
// desktop entry it belongs to, the windows' icon, Qt's own texts (the folder browser, the
// context menus, the boxes' buttons) in Russian as the window's are, and the main window's
// role for screen readers. It creates no window and runs no event loop.
#pragma once

class QApplication;

namespace tarnwick {

// Sets `application` up as above. Qt's Russian texts come from Qt's translations folder
// (Debian's qt6-translations-l10n); returns false when they are not there, and Qt's texts
// then stay English.
bool SetUpApplication(QApplication& application);

}  // namespace tarnwick
