// Torvelin2: shows a connecting-rod and blade-valve mechanism turning, one
// pre-rendered frame per timer tick. Everything it shows is built in.

#include <QApplication>
#include <QIcon>

#include "platform/qt_window_platform.h"
#include "window/layout/window_description.h"

int main(int argc, char* argv[]) {
  // The program takes no command line: the toolkit sees only the program name.
  int toolkitArgc = argc > 0 ? 1 : 0;
  QApplication app(toolkitArgc, argv);
  QApplication::setApplicationName(QStringLiteral("Torvelin2"));
  QApplication::setApplicationVersion(QStringLiteral(TORVELIN_VERSION));
  QApplication::setWindowIcon(QIcon(QString::fromUtf8(torvelin::layout::kIcon.data(),
                                                      static_cast<qsizetype>(torvelin::layout::kIcon.size()))));
  try {
    torvelin::QtWindowPlatform platform;
    platform.show();
    return QApplication::exec();
  } catch (const torvelin::RuntimeError& error) {
    torvelin::QtWindowPlatform::reportAndExit(error);
  }
}
