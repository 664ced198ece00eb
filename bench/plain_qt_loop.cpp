// The plain toolkit way to loop the frames at a 1 ms interval, the reference
// for torvelin_bench_run_cost: a precise 1 ms QTimer, update() and one
// drawImage of the whole picture per tick, in a fixed 998x548 window showing
// the same 24 frames as the program. Runs until it is closed or killed.

#include <vector>

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "platform/frame_set.h"

namespace {

class Loop final : public QWidget {
 public:
  explicit Loop(std::vector<QImage> pictures) : pictures_(std::move(pictures)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(998, 548);  // px
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
      frame_ = frame_ % 24 + 1;  // frames 1 to 24; 0 is the word mark
      update();
    });
    timer_.start(1);  // ms
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    painter.drawImage(0, 0, pictures_[static_cast<std::size_t>(frame_)]);
  }

 private:
  std::vector<QImage> pictures_;
  int frame_ = 1;
  QTimer timer_;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  Loop loop(torvelin::decodeHolderPictures());
  loop.show();
  return QApplication::exec();
}
