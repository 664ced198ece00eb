// Torvelin2: shows a connecting-rod and blade-valve mechanism turning, one
// pre-rendered frame per timer tick. Everything it shows is built in.

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <QApplication>

#include "platform/device_pixels.h"
#include "platform/display_check.h"
#include "platform/frame_set.h"
#include "platform/process_guard.h"
#include "platform/program_icon.h"
#include "platform/qt_window_platform.h"

int main(int argc, char* argv[]) {
  // First, so that SIGINT and SIGTERM end the program at any moment.
  torvelin::StopSignals stopSignals;

  // The pictures decode on worker threads while the toolkit starts up; the
  // window takes them over when it is built. Ending early stops and waits for
  // the workers.
  torvelin::FrameSetDecoding pictures;

  // The toolkit aborts with a page of advice when there is no display, and
  // cannot draw on an 8-bit one. The check stays connected until the toolkit
  // is, so that the server never sees its last client leave in between.
  torvelin::DisplayCheck display;
  if (const auto& problem = display.problem()) {
    std::fprintf(stderr, "Torvelin2: %s\n", problem->c_str());
    return EXIT_FAILURE;
  }

  torvelin::useDevicePixels();
  // The program takes no command line: the toolkit sees only the program name.
  int toolkitArgc = argc > 0 ? 1 : 0;
  QApplication app(toolkitArgc, argv);
  display.release();  // the toolkit is connected now
  QApplication::setApplicationName(QStringLiteral("Torvelin2"));
  QApplication::setApplicationVersion(QStringLiteral(TORVELIN_VERSION));
  QApplication::setWindowIcon(torvelin::programIcon());
  try {
    torvelin::QtWindowPlatform platform(std::move(pictures));
    stopSignals.watch(platform.topLevel(), [&platform] { platform.window().quit(); });
    platform.show();
    const int status = QApplication::exec();
    // Ended by a signal: the quit ran as for ESC, and the status tells the
    // caller which signal it was, as the shell would for a killed program.
    const int stopSignal = stopSignals.finish();
    return stopSignal != 0 ? 128 + stopSignal : status;
  } catch (const torvelin::RuntimeError& error) {
    torvelin::QtWindowPlatform::reportAndExit(error);
  }
}
