#include "process_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include <QSocketNotifier>

namespace torvelin {

namespace {

// The platform the toolkit starts when nothing else is asked for.
bool defaultPlatformIsX11() {
  const char* requested = std::getenv("QT_QPA_PLATFORM");
  if (requested != nullptr && *requested != '\0') {
    // A list tries its entries in turn; only the first one decides here.
    std::string_view first(requested);
    first = first.substr(0, first.find(';'));
    return first.starts_with("xcb");
  }
  const char* session = std::getenv("XDG_SESSION_TYPE");
  return session == nullptr || std::string_view(session) != "wayland";
}

// Opens and closes one connection through the library the toolkit's X11
// platform uses.
bool displayOpens(const char* display) {
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(display, &screen);
  // A server without the screen the name asks for (":0.5") fails too.
  const bool opens =
      xcb_connection_has_error(connection) == 0 && screen < xcb_setup_roots_length(xcb_get_setup(connection));
  xcb_disconnect(connection);  // also frees a connection that failed
  return opens;
}

// The pipe the signal handler writes the signal number to: [0] read, [1] write.
std::array<int, 2> signalPipe{-1, -1};
constexpr std::array<int, 2> kStopSignals{SIGINT, SIGTERM};

extern "C" void onStopSignal(int number) {
  const int savedErrno = errno;
  const auto byte = static_cast<unsigned char>(number);
  // A full pipe already holds a signal waiting to be handled; nothing is lost.
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
  errno = savedErrno;
}

}  // namespace

std::optional<std::string> displayProblem() {
  if (!defaultPlatformIsX11()) return std::nullopt;
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return "cannot open a display: DISPLAY is not set";
  if (!displayOpens(display)) return "cannot open the display '" + std::string(display) + "'";
  return std::nullopt;
}

StopSignals::StopSignals() {
  // Without a pipe the signals keep their default action, which also ends
  // the program, only less tidily.
  if (::pipe2(signalPipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
    signalPipe = {-1, -1};
    return;
  }
  struct sigaction action {};
  action.sa_handler = &onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int number : kStopSignals) sigaction(number, &action, nullptr);
}

StopSignals::~StopSignals() {
  if (signalPipe[0] < 0) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (const int number : kStopSignals) sigaction(number, &action, nullptr);
  delete notifier_.data();
  ::close(signalPipe[0]);
  ::close(signalPipe[1]);
  signalPipe = {-1, -1};
}

void StopSignals::watch(QObject& owner, std::function<void()> onStop) {
  if (signalPipe[0] < 0) return;
  onStop_ = std::move(onStop);
  notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &owner);
  QObject::connect(notifier_.data(), &QSocketNotifier::activated, notifier_.data(), [this] { drain(); });
}

void StopSignals::drain() {
  unsigned char byte = 0;
  bool any = false;
  while (::read(signalPipe[0], &byte, 1) == 1) {
    if (caught_ == 0) caught_ = byte;
    any = true;
  }
  if (any && onStop_) onStop_();
}

}  // namespace torvelin
