/*
 * Runs the program on a private Xvfb server for each test and gives tests ways to drive and watch
 * it. SetUp checks the shared catalogue, starts the server, parks the pointer, lets a subclass
 * adjust things through prepare, starts the program, waits for its window and builds a ScreenWatch
 * on it. TearDown releases these in the reverse order. Helpers that cannot go on record a failure
 * and throw.
 */
#include "running_program.h"

#include <stdexcept>
#include <utility>

#include "window/layout/window_description.h"

namespace torvelin::e2e {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using torvelin::testing::ChildProcess;
using torvelin::testing::CommandResult;
using torvelin::testing::XSession;

// Generous: the sanitizer build decodes the pictures and starts Qt slowly,
// and two of these tests may share a loaded 2-core machine.
constexpr milliseconds kWindowTimeout = seconds(30);
// Longer than a few 500 ms ticks, with room for a loaded machine.
constexpr milliseconds kChangeTimeout = seconds(3);

}  // namespace

// Built on first use and shared by every test in the process, so the embedded pictures are decoded
// only once.
const PictureCatalogue& RunningProgram::catalogue() {
  static const PictureCatalogue pictures(layout::pixels(layout::kClientWidth),
                                         layout::pixels(layout::kClientHeight));
  return pictures;
}

void RunningProgram::SetUp() {
  const std::string ambiguity = catalogue().ambiguity();
  ASSERT_EQ(ambiguity, "") << "the embedded pictures cannot be told apart on screen";

  session_ = std::make_unique<XSession>(kScreenWidth, kScreenHeight, "torvelin-e2e");
  display_ = std::make_unique<XDisplay>(session_->display());
  // Parks the pointer on the screen's last pixel, (1279, 799), before the program starts; --sync
  // makes xdotool wait until it is there.
  xdotool({"mousemove", "--sync", std::to_string(kScreenWidth - 1), std::to_string(kScreenHeight - 1)});

  torvelin::testing::Environment environment = session_->environment();
  prepare(*session_, environment);
  // An ASSERT in prepare only returns from prepare, so its fatal failure is caught here to keep
  // the program from starting.
  if (HasFatalFailure()) return;
  program_ = std::make_unique<ChildProcess>(std::vector<std::string>{TORVELIN_PROGRAM},
                                            ChildProcess::Options{.environment = std::move(environment)});
  const std::optional<xcb_window_t> window = display_->waitForWindow(program_->pid(), kWindowTimeout);
  ASSERT_TRUE(window.has_value()) << "the program's window did not map";
  window_ = *window;
  const XDisplay::Geometry place = display_->geometry(window_);
  // With the pointer at x 1279, a right edge x + width of at most 1279 means the window ends at
  // pixel 1278 or before, leaving the pointer outside; the same holds for y.
  ASSERT_LE(place.x + place.width, kScreenWidth - 1) << "the window covers the parked pointer";
  ASSERT_LE(place.y + place.height, kScreenHeight - 1) << "the window covers the parked pointer";
  watch_ = std::make_unique<ScreenWatch>(*display_, window_, catalogue());
}

void RunningProgram::TearDown() {
  // The watch goes before the display it refers to, and the program before the server.
  watch_.reset();
  program_.reset();
  display_.reset();
  session_.reset();
}

void RunningProgram::xdotool(std::vector<std::string> arguments) {
  std::vector<std::string> command{TORVELIN_XDOTOOL};
  command.reserve(1 + arguments.size());
  for (std::string& argument : arguments) command.push_back(std::move(argument));
  const CommandResult result = torvelin::testing::runCommand(command, session_->environment());
  if (!result.status.ok()) {
    ADD_FAILURE() << "xdotool " << command.at(1) << ": " << describe(result.status) << "\n"
                  << result.standardError;
    // Throwing ends the test from inside helpers that return no assertion result; the failure
    // recorded just before carries the message.
    throw std::runtime_error("xdotool failed");
  }
}

void RunningProgram::movePointer(int x, int y) {
  // Window-relative, read afresh on each call: with the window at (100, 50), movePointer(500, 300)
  // goes to screen (600, 350).
  const XDisplay::Geometry place = display_->geometry(window_);
  xdotool({"mousemove", "--sync", std::to_string(place.x + x), std::to_string(place.y + y)});
}

void RunningProgram::pressKeys(const std::vector<std::string>& keysyms) {
  std::vector<std::string> arguments{"key"};
  arguments.insert(arguments.end(), keysyms.begin(), keysyms.end());
  xdotool(std::move(arguments));
}

// Accepting any frame (picture >= 1) passes over the blank area and the word mark; nextChange from
// that frame then gives the picture the following tick brings, with the time it was first seen.
RunningProgram::Shown RunningProgram::afterTick() {
  // Activation leaves the area blank until the first tick shows a frame.
  const std::optional<Shown> first =
      watch_->waitFor([](int picture) { return picture >= 1; }, kWindowTimeout);
  if (!first) {
    ADD_FAILURE() << "the start-up run never showed a frame";
    throw std::runtime_error("no start-up run");
  }
  return nextChange(first->picture);
}

RunningProgram::Shown RunningProgram::nextChange(int from) {
  const std::optional<Shown> next = watch_->nextChange(from, kChangeTimeout);
  if (!next) {
    ADD_FAILURE() << pictureName(from) << " stayed on show: no change within "
                  << kChangeTimeout.count() << " ms";
    throw std::runtime_error("no change");
  }
  return *next;
}

::testing::AssertionResult RunningProgram::holds(int picture, milliseconds duration) {
  // Taken before sampling so the reported delay counts from this call; any other identified
  // picture, blank or word mark included, fails the hold.
  const Clock::time_point start = Clock::now();
  if (const std::optional<Shown> next = watch_->nextChange(picture, duration)) {
    return ::testing::AssertionFailure()
           << pictureName(next->picture) << " replaced " << pictureName(picture) << " after "
           << std::chrono::duration_cast<milliseconds>(next->since - start).count()
           << " ms; expected it to hold for " << duration.count() << " ms";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace torvelin::e2e
