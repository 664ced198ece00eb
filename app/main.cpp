// Torvelin2: shows a connecting-rod and blade-valve mechanism turning, one
// pre-rendered frame per timer tick. Everything it shows is built in.

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <QApplication>
#include <QIcon>

#include "platform/frame_set.h"
#include "platform/process_guard.h"
#include "platform/qt_window_platform.h"
#include "window/layout/window_description.h"

int main(int argc, char* argv[]) {
  // First, so that SIGINT and SIGTERM at any moment of start-up wait for the
  // event loop and end the program the normal way.
  torvelin::StopSignals stopSignals;

  // The pictures decode on worker threads while the toolkit starts up; the
  // window takes them over when it is built. Ending early stops and waits for
  // the workers.
  torvelin::FrameSetDecoding pictures;

  // The toolkit aborts with a page of advice when there is no display.
  if (const auto problem = torvelin::displayProblem()) {
    std::fprintf(stderr, "Torvelin2: %s\n", problem->c_str());
    return EXIT_FAILURE;
  }

  // The program takes no command line: the toolkit sees only the program name.
  int toolkitArgc = argc > 0 ? 1 : 0;
  QApplication app(toolkitArgc, argv);
  QApplication::setApplicationName(QStringLiteral("Torvelin2"));
  QApplication::setApplicationVersion(QStringLiteral(TORVELIN_VERSION));
  QApplication::setWindowIcon(QIcon(QString::fromUtf8(torvelin::layout::kIcon.data(),
                                                      static_cast<qsizetype>(torvelin::layout::kIcon.size()))));
  try {
    torvelin::QtWindowPlatform platform(std::move(pictures));
    stopSignals.watch(platform.topLevel(), [&platform] { platform.window().quit(); });
    platform.show();
    const int status = QApplication::exec();
    // Ended by a signal: the quit ran as for ESC, and the status tells the
    // caller which signal it was, as the shell would for a killed program.
    return stopSignals.caught() != 0 ? 128 + stopSignals.caught() : status;
  } catch (const torvelin::RuntimeError& error) {
    torvelin::QtWindowPlatform::reportAndExit(error);
  }
}
