/*
 * Drives a real QtWindowPlatform on screen and checks the window it builds, what its display area
 * paints, how keys, pointer moves and clicks reach the window's state, how faults are reported,
 * and how TickTimer keeps time. Each window test starts with open(), which builds a fresh
 * platform, installs an error reporter that collects messages into `reported`, and waits for the
 * activation to finish; with `ticking` false, ticks arrive only through tickOnce(), so a test can
 * check the picture before and after each one. cleanup() destroys the platform after every test
 * slot, so no window or timer carries into the next test.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QWindow>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "platform/qt_window_platform.h"
#include "platform/tick_timer.h"
#include "platform/user_scale.h"
#include "window/layout/window_description.h"

using namespace torvelin;

namespace {

// The client area's size comes from the layout description, so expectedClientArea always builds an
// image of the same size the window grabs.
constexpr int kClientWidth = layout::pixels(layout::kClientWidth);    // px
constexpr int kClientHeight = layout::pixels(layout::kClientHeight);  // px
// Upper bound for every polling wait, so a window that never reaches the expected state fails the
// test instead of hanging it.
constexpr int kWaitMs = 5000;

const QImage& imageOf(const PictureRef& picture) {
  // Assumes every holder picture is a QtPicture; the static_cast does not check this.
  return static_cast<const QtPicture&>(*picture).image();
}

// What the client area shows for `picture` (nullptr: nothing set).
QImage expectedClientArea(const QImage* picture, const QColor& background) {
  // Fills the expected image with the background, then copies the picture's top-left part over it,
  // clipped to the smaller width and height; a 1000 × 550 picture is cut to the client area, and a
  // 223 × 63 one leaves background to its right and below.
  QImage expected(kClientWidth, kClientHeight, QImage::Format_RGB32);
  expected.fill(background);
  if (picture) {
    for (int y = 0; y < std::min(kClientHeight, picture->height()); ++y) {
      for (int x = 0; x < std::min(kClientWidth, picture->width()); ++x) {
        expected.setPixel(x, y, picture->pixel(x, y));
      }
    }
  }
  return expected;
}

// Counts the paints a widget gets.
class PaintCounter final : public QObject {
 public:
  explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    // Returning false lets the paint go through; the filter only counts paints.
    return false;
  }
};

}  // namespace

class PlatformTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QtWindowPlatform> platform;
  // Messages collected by the error reporter that open() installs, in the order they arrive.
  std::vector<std::string> reported;

  Torvelin& window() { return platform->window(); }
  QWindow* handle() { return platform->topLevel().windowHandle(); }

  // Builds, shows and waits until the activation has run. With `ticking`
  // false the timer is stopped first, so the test decides when ticks come.
  void open(bool ticking) {
    platform = std::make_unique<QtWindowPlatform>();
    // Cleared along with the new platform, so each test counts only its own reports.
    reported.clear();
    platform->setErrorReporter([this](const RuntimeError& error) { reported.push_back(error.what()); });
    // The timer is stopped before show(), so no tick can run before the test takes control of
    // timing.
    if (!ticking) platform->timer().stop();
    platform->show();
    QVERIFY(QTest::qWaitForWindowExposed(&platform->topLevel()));
    // The test treats v2 having a value as the sign that the activation has run.
    QVERIFY(QTest::qWaitFor([&] { return window().v2.has_value(); }, kWaitMs));
  }

  void tickOnce() {
    // Runs the timer at 1 ms until the tick count rises and then stops it; this guarantees at
    // least one tick but does not rule out a second one before stop().
    const std::uint64_t before = platform->timer().tickCount();
    platform->timer().start(1);
    QVERIFY(QTest::qWaitFor([&] { return platform->timer().tickCount() > before; }, kWaitMs));
    platform->timer().stop();
  }

  QImage clientArea() {
    // grab() renders the widget itself; painted() below captures what the screen holds, which is
    // only what a paint has actually delivered.
    return platform->topLevel().grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  // What the window has painted so far, as it would reach the screen.
  QImage painted() {
    return handle()->screen()->grabWindow(handle()->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  }

  QColor background() { return platform->displayArea().palette().color(QPalette::Button); }

 private slots:
  void cleanup() { platform.reset(); }

  void windowIsBuiltFromItsDescription() {
    open(false);
    QWidget& top = platform->topLevel();
    QCOMPARE(top.windowTitle().toStdString(), std::string(layout::kCaption));
    QCOMPARE(top.windowTitle().size(), 155);
    QCOMPARE(top.size(), QSize(998, 548));
    // Equal minimum and maximum sizes make the window a fixed size.
    QCOMPARE(top.minimumSize(), top.maximumSize());
    QVERIFY(!top.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(top.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QCOMPARE(platform->displayArea().geometry(), QRect(0, 0, 1017, 745));
    QVERIFY(platform->displayArea().hasFocus());
    QCOMPARE(platform->timer().interval(), 500);
  }

  void picturesAreDecodedOnceAndSharedByReference() {
    open(false);
    for (int i = 0; i < layout::kHolderCount; ++i) {
      // Comparing pointers shows each picture is one object shared by the window and the platform,
      // not a copy.
      QCOMPARE(window().pic[static_cast<std::size_t>(i)].get(), platform->holder(i).get());
    }
    // Holder 0 is the 223 × 63 picture; every other holder is 1000 × 550.
    QCOMPARE(imageOf(platform->holder(0)).size(), QSize(223, 63));
    for (int i = 1; i < layout::kHolderCount; ++i) QCOMPARE(imageOf(platform->holder(i)).size(), QSize(1000, 550));
  }

  void areaShowsOnlyItsBackgroundUntilTheFirstTickThenPictureTwo() {
    open(false);
    // Before any tick the area shows only its background.
    QCOMPARE(clientArea(), expectedClientArea(nullptr, background()));
    tickOnce();
    QCOMPARE(clientArea(), expectedClientArea(&imageOf(platform->holder(2)), background()));
  }

  void wordMarkStandsAloneAtTheTopLeftAndLeavesNoTrace() {
    open(false);
    tickOnce();
    QTest::keyClick(handle(), Qt::Key_Exclam, Qt::NoModifier);
    tickOnce();
    QCOMPARE(clientArea(), expectedClientArea(&imageOf(platform->holder(0)), background()));
    QTest::keyClick(handle(), Qt::Key_Period);
    tickOnce();
    QCOMPARE(clientArea(), expectedClientArea(&imageOf(platform->holder(3)), background()));
  }

  void areaRepaintsAtMostOncePerRefreshAndEndsOnTheLastPicture() {
    open(false);
    DisplayArea& area = platform->displayArea();
    const double periodMs = std::chrono::duration<double, std::milli>(area.paintPeriod()).count();
    // A plausibility range for the refresh period; at 60 Hz it is about 16.7 ms.
    QVERIFY(periodMs > 1 && periodMs < 50);
    PaintCounter counter(area);
    QElapsedTimer clock;
    clock.start();
    // A new picture about every millisecond, as the 1 ms run sets them.
    constexpr int kChanges = 150;
    for (int i = 0; i < kChanges; ++i) {
      // Cycles through holders 1 to 24, so each step sets a picture that differs from the previous
      // one.
      area.setPicture(std::static_pointer_cast<const QtPicture>(platform->holder(1 + i % 24)));
      QCoreApplication::processEvents();
      QTest::qSleep(1);
    }
    // The picture set last is holder 1 + 149 % 24, that is holder 6.
    const QImage last = expectedClientArea(&imageOf(platform->holder(1 + (kChanges - 1) % 24)), background());
    QTRY_COMPARE_WITH_TIMEOUT(painted(), last, kWaitMs);
    const double elapsedMs = static_cast<double>(clock.elapsed());
    // Allows at most one paint per period plus two; for example, 200 ms at a period of 16.7 ms
    // allows about 14 paints.
    QVERIFY2(counter.paints <= elapsedMs / periodMs + 2,
             qPrintable(QStringLiteral("%1 paints in %2 ms").arg(counter.paints).arg(elapsedMs)));

    // The last picture can reach the screen through the paint that a change
    // just before it asked for, while its own due paint is still to come:
    // let that one land before counting.
    const int settleMs = static_cast<int>(std::ceil(3 * periodMs));
    // Waits in three-period steps until one whole step passes with no new paint.
    for (int before = -1; before != counter.paints;) {
      before = counter.paints;
      QTest::qWait(settleMs);
    }
    QCOMPARE(painted(), last);

    // The same picture again changes nothing and paints nothing.
    const int paints = counter.paints;
    for (int i = 0; i < 20; ++i) {
      // Sets the picture that is already shown, twenty times; the paint count must not change.
      area.setPicture(std::static_pointer_cast<const QtPicture>(platform->holder(1 + (kChanges - 1) % 24)));
      QTest::qWait(2);
    }
    QCOMPARE(counter.paints, paints);
    QCOMPARE(painted(), last);
  }

  void typedCharactersReachTheWindowWithoutAClick_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<int>>("posts");
    // `posts` is the value n should hold after the key; an empty optional means n stays 0, because
    // a missing n reads as -99 and fails the comparison.
    QTest::newRow("comma") << int(Qt::Key_Comma) << "," << std::optional<int>(3);
    QTest::newRow("plus") << int(Qt::Key_Plus) << "+" << std::optional<int>(3);
    QTest::newRow("minus") << int(Qt::Key_Minus) << "-" << std::optional<int>(-1);
    QTest::newRow("slash") << int(Qt::Key_Slash) << "/" << std::optional<int>(-2);
    QTest::newRow("star") << int(Qt::Key_Asterisk) << "*" << std::optional<int>(2);
    QTest::newRow("tab stays a character") << int(Qt::Key_Tab) << "\t" << std::optional<int>();
    QTest::newRow("shift types nothing") << int(Qt::Key_Shift) << "" << std::optional<int>();
  }

  void typedCharactersReachTheWindowWithoutAClick() {
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(std::optional<int>, posts);
    open(false);
    window().n = int16_t{0};
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    // The event goes straight to whichever widget has focus, with no click first, so the test
    // shows that the display area holds keyboard focus from the start.
    QApplication::sendEvent(QApplication::focusWidget(), &press);
    QCOMPARE(window().n.value_or(-99), posts.value_or(0));
    QVERIFY(platform->displayArea().hasFocus());
  }

  void escapeAndDoubleClickAndCloseEndTheProgram_data() {
    QTest::addColumn<int>("means");
    QTest::newRow("escape") << 0;
    QTest::newRow("double-click") << 1;
    QTest::newRow("close") << 2;
  }

  void escapeAndDoubleClickAndCloseEndTheProgram() {
    QFETCH(int, means);
    open(true);
    switch (means) {
      case 0: QTest::keyClick(handle(), Qt::Key_Escape); break;
      case 1: QTest::mouseDClick(handle(), Qt::LeftButton, {}, QPoint(300, 200)); break;
      default: platform->topLevel().close(); break;
    }
    // All three ways must end the window, stop the timer and hide the top-level widget.
    QVERIFY(window().ended());
    QVERIFY(!platform->timer().isActive());
    QVERIFY(!platform->topLevel().isVisible());
  }

  void pointerPositionsAreInTheUserScale() {
    QCOMPARE(userScaleX(0, 1017), 0.0f);
    QCOMPARE(userScaleY(0, 745), 0.0f);
    // Values are compared as text at four decimals instead of as exact floats.
    QCOMPARE(QString::number(double(userScaleX(997, 1017)), 'f', 4), QString("14.6609"));
    QCOMPARE(QString::number(double(userScaleY(547, 745)), 'f', 4), QString("10.9584"));
    // The right edge, 1017, maps exactly to kScaleWidth, and a negative position stays negative
    // because no clamping is applied.
    QCOMPARE(userScaleX(1017, 1017), layout::kScaleWidth);
    QVERIFY(userScaleX(-3, 1017) < 0.0f);
  }

  void pointerMoveInSpeedModeSetsOneMillisecond() {
    open(false);
    // The timer runs at 500 ms before the move, so the later interval of 1 ms can only have come
    // from the move.
    platform->timer().start(500);
    QTest::mouseMove(handle(), QPoint(997, 547));
    QTRY_COMPARE_WITH_TIMEOUT(platform->timer().interval(), 1, kWaitMs);
    // XYold stores the sum of the scaled X and Y positions.
    QCOMPARE(window().XYold.value_or(-1.0f), userScaleX(997, 1017) + userScaleY(547, 745));
  }

  void clickTogglesScrubModeAndMovesPostSteps() {
    open(false);
    QTest::mouseMove(handle(), QPoint(100, 100));
    // Only a primary-button click switches nm; the right click below leaves it at 1.
    QTest::mouseClick(handle(), Qt::LeftButton, {}, QPoint(100, 100));
    QCOMPARE(window().nm, int16_t{1});
    QTest::mouseMove(handle(), QPoint(90, 100));
    // In this mode a move to the left gives a negative n and a move to the right a positive one.
    QTRY_COMPARE_WITH_TIMEOUT(window().n.value_or(0), int16_t{-2}, kWaitMs);
    QTest::mouseMove(handle(), QPoint(95, 100));
    QTRY_COMPARE_WITH_TIMEOUT(window().n.value_or(0), int16_t{2}, kWaitMs);
    QTest::mouseClick(handle(), Qt::RightButton, {}, QPoint(95, 100));
    QCOMPARE(window().nm, int16_t{1});  // only the primary button clicks
    QTest::mouseClick(handle(), Qt::LeftButton, {}, QPoint(95, 100));
    QCOMPARE(window().nm, int16_t{0});
    QCOMPARE(window().n, int16_t{1});
  }

  void aFaultLeavingAHandlerIsReported() {
    open(false);
    window().n = int16_t{0};
    // With n 0 and l 40, the next tick raises an error whose message contains "out of range".
    window().l = int16_t{40};
    tickOnce();
    QCOMPARE(reported.size(), std::size_t{1});
    QVERIFY(reported.front().find("out of range") != std::string::npos);
  }

  // The report's message box runs an event loop of its own: whatever events
  // it delivers, nothing of the window may act behind it.
  void aFaultStopsTheWindowBeforeItIsReported() {
    open(true);
    bool stoppedWhenReported = false;
    platform->setErrorReporter([this, &stoppedWhenReported](const RuntimeError& error) {
      // Records the window's state at the moment the report is made, because the report's own
      // event loop could run handlers afterwards.
      stoppedWhenReported = window().ended() && !platform->timer().isActive();
      reported.push_back(error.what());
    });
    window().n = int16_t{0};
    window().l = int16_t{40};
    QTRY_COMPARE_WITH_TIMEOUT(reported.size(), std::size_t{1}, kWaitMs);
    QVERIFY(stoppedWhenReported);

    // A state in which every handler would leave a trace: a tick would show
    // the next frame, ',' post a start, a move store its sum, a click switch
    // the mode and a double-click hide the window.
    window().l = int16_t{0};
    window().n = int16_t{1};
    const QtPicture* shown = platform->displayArea().picture();
    QTest::keyClick(handle(), Qt::Key_Comma, Qt::NoModifier);
    QTest::mouseMove(handle(), QPoint(300, 200));
    QTest::mouseClick(handle(), Qt::LeftButton, {}, QPoint(300, 200));
    QTest::mouseDClick(handle(), Qt::LeftButton, {}, QPoint(300, 200));
    // Ticks that still came would reach no handler either.
    const std::uint64_t ticks = platform->timer().tickCount();
    platform->timer().start(1);
    // At least five ticks are delivered after the fault; none of them may change the state checked
    // below.
    QTRY_VERIFY_WITH_TIMEOUT(platform->timer().tickCount() >= ticks + 5, kWaitMs);
    platform->timer().stop();

    QCOMPARE(window().n, int16_t{1});
    QCOMPARE(window().l, int16_t{0});
    QVERIFY(!window().nm.has_value());
    QVERIFY(!window().XYold.has_value());
    // Comparing pointers shows that no tick swapped the displayed picture.
    QCOMPARE(platform->displayArea().picture(), shown);
    QVERIFY(platform->topLevel().isVisible());
    QCOMPARE(reported.size(), std::size_t{1});
  }

  // A tick due when the activation starts runs in its first pump and fails,
  // the cursor being out of range: the rest of the fill is left undone.
  void aFaultInsideTheActivationEndsIt() {
    // Built without open(), because open() would wait for an activation that this test expects to
    // fail.
    platform = std::make_unique<QtWindowPlatform>();
    reported.clear();
    platform->setErrorReporter([this](const RuntimeError& error) { reported.push_back(error.what()); });
    window().l = int16_t{40};
    platform->timer().start(1);
    // Sleeping past the 1 ms interval makes the tick due before show(), so it runs in the
    // activation's first pump.
    QThread::msleep(5);  // the tick is due before the window shows
    platform->show();
    QTRY_COMPARE_WITH_TIMEOUT(reported.size(), std::size_t{1}, kWaitMs);
    // Extra time for a second report to arrive, if one were going to.
    QTest::qWait(50);
    QVERIFY(window().ended());
    // v2 never set and pic[1] still empty show that the rest of the fill did not run.
    QVERIFY(!window().v2.has_value());
    QVERIFY(!window().pic[1]);
    QCOMPARE(reported.size(), std::size_t{1});
  }

  void timerKeepsItsCountdownWhenAskedForTheIntervalItHas() {
    std::uint64_t ticks = 0;
    TickTimer timer([&] { ++ticks; });
    timer.start(200);
    // Re-asking for 200 ms every 20 ms would starve a timer that restarts.
    for (int i = 0; i < 25 && ticks == 0; ++i) {
      QTest::qWait(20);
      timer.setInterval(200);
    }
    QVERIFY(ticks > 0);
  }

  void timerRunsIntervalsOfZeroOrLessAtItsShortestPeriod_data() {
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("runs");
    QTest::newRow("zero") << 0 << 1;
    QTest::newRow("negative") << -7 << 1;
    QTest::newRow("one") << 1 << 1;
    // A long interval is kept as requested; only zero and negative intervals become 1 ms.
    QTest::newRow("long") << 86400000 << 86400000;
  }

  void timerRunsIntervalsOfZeroOrLessAtItsShortestPeriod() {
    QFETCH(int, requested);
    QFETCH(int, runs);
    std::uint64_t ticks = 0;
    TickTimer timer([&] { ++ticks; });
    timer.start(500);
    timer.setInterval(requested);
    QCOMPARE(timer.interval(), runs);
    // Only the 1 ms cases wait for ticks; a day-long interval would never tick within the timeout.
    if (runs == 1) QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, kWaitMs);
  }

  void timerStartsAfterItsFirstIntervalAndStops() {
    std::uint64_t ticks = 0;
    TickTimer timer([&] { ++ticks; });
    // The first tick can only come after the 5 ms interval; once stop() is called, 50 ms pass with
    // no further tick.
    timer.start(5);
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 2, kWaitMs);
    timer.stop();
    const std::uint64_t stoppedAt = ticks;
    QTest::qWait(50);
    QCOMPARE(ticks, stoppedAt);
  }
};

// Creates the application object that the windows need and runs every private slot as a test.
QTEST_MAIN(PlatformTest)
#include "platform_test.moc"
