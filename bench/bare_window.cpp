// The reference for the start-up and memory of the real program: a bare Qt
// window of the same client size with nothing in it, which ends with status 0
// when a window manager closes it.

#include <QApplication>
#include <QWidget>

#include "window/layout/window_description.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setFixedSize(torvelin::layout::pixels(torvelin::layout::kClientWidth),
                      torvelin::layout::pixels(torvelin::layout::kClientHeight));
  window.show();
  return QApplication::exec();
}
