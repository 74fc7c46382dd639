// Start-up of the Tarnwick window: the application set up, the main window, the event loop
// until the window is closed.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "gui/UApplication.h"
#include "gui/UErrorBox.h"
#include "gui/UMainForm.h"
#include "platform/UProcessHeap.h"

namespace {

constexpr int ExitNoDisplay = 2;

// The variable's value, or null when it is unset or empty.
const char* ValueOf(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// Whether an X server answers at `display`, asked as Qt asks it (and with the same
// authorisation), so that a server that would refuse Qt refuses here too.
bool XServerAnswers(const char* display) {
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
      xcb_connect(display, nullptr), &xcb_disconnect);
  return xcb_connection_has_error(connection.get()) == 0;
}

// Whether a Wayland compositor listens at `display`: a socket path, or a socket name in
// XDG_RUNTIME_DIR.
bool WaylandCompositorAnswers(const char* display) {
  std::string path = display;
  if (!path.starts_with('/')) {
    const char* runtime = ValueOf("XDG_RUNTIME_DIR");
    if (runtime == nullptr) {
      return false;
    }
    path = std::string(runtime) + "/" + path;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    return false;
  }
  path.copy(address.sun_path, path.size());
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) {
    return false;
  }
  const bool answers =
      ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(socket);
  return answers;
}

// Why the window cannot be shown, or nothing when a display answers. Where nothing names a
// display, or the one named does not answer (a stale DISPLAY in an ssh session), Qt would
// abort with a message that suggests reinstalling it (and a core dump where those are kept).
// A platform chosen on the command line or in QT_QPA_PLATFORM is left to Qt.
std::string FindWhyNoDisplay(int argc, char* argv[]) {
  const char* x = ValueOf("DISPLAY");
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "-platform") {
      return {};
    }
    if (argument == "-display" && i + 1 < argc) {
      x = argv[i + 1];
    }
  }
  if (ValueOf("QT_QPA_PLATFORM") != nullptr || ValueOf("WAYLAND_SOCKET") != nullptr) {
    return {};
  }
  const char* wayland = ValueOf("WAYLAND_DISPLAY");
  if (x == nullptr && wayland == nullptr) {
    return "no display found";
  }
  if ((x != nullptr && XServerAnswers(x)) ||
      (wayland != nullptr && WaylandCompositorAnswers(wayland))) {
    return {};
  }
  return std::string("the display ") + (x != nullptr ? x : wayland) + " does not answer";
}

}  // namespace

int main(int argc, char* argv[]) {
  if (const std::string why = FindWhyNoDisplay(argc, argv); !why.empty()) {
    std::fprintf(stderr,
                 "tarnwick: the window needs a desktop session (%s); tarnwick-check runs the "
                 "same check without one\n",
                 why.c_str());
    return ExitNoDisplay;
  }
  tarnwick::KeepFreedMemoryForReuse();
  QApplication application(argc, argv);
  tarnwick::SetUpApplication(application);

  int exitCode = 1;
  tarnwick::RunGuarded(
      [&exitCode] {
        tarnwick::TMainForm mainForm;
        mainForm.show();
        exitCode = QApplication::exec();
      },
      [](const QString& message) { tarnwick::ShowErrorBox(nullptr, message); });
  return exitCode;
}
