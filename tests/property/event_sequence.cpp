/*
 * Generates seeded random event sequences and replays each one through both the real window over a
 * fake platform and a window model, comparing them after every event. Generator draws the events,
 * and each is tagged with a pump number. Run steps the untagged events directly, and the
 * platform's pump hook replays tagged ones inside the pump after pic(pump) is stored. After each
 * step Run checks the invariants, field-by-field equality with the model, ending, pictures set and
 * timer intervals. shrink cuts a failing sequence down to one where no single event can be
 * removed, and report prints both runs.
 */
#include "tests/property/event_sequence.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <random>
#include <sstream>
#include <utility>

#include "tests/support/fake_platform.h"

namespace torvelin::property {

namespace {

using testing::FakePlatform;

// Draws from a fixed generator so that a seed names the same sequence on
// every machine; the standard distributions are not portable.
class Draw {
 public:
  explicit Draw(std::uint64_t seed) : engine_(seed) {}
  // Reduces a 64-bit draw modulo `bound`, so the result lies in 0 to bound - 1, and `bound` must
  // be positive.
  int below(int bound) { return static_cast<int>(engine_() % static_cast<std::uint64_t>(bound)); }
  // Inclusive at both ends: between(1, 3) is 1 + below(3), giving 1, 2 or 3.
  int between(int low, int high) { return low + below(high - low + 1); }

 private:
  std::mt19937_64 engine_;
};

constexpr std::u16string_view kKeyTable = u",+-./*!";
constexpr char16_t kEscape = 27;

// Pointer positions whose X × Y / 500 + 1 lands exactly on a half, where the
// rounding direction shows: {X, Y} in user-scale units.
constexpr std::array<std::pair<float, float>, 8> kHalfwayMoves{{
    {0.5f, 500.0f},    // 1.5 -> 2
    {1.0f, 750.0f},    // 2.5 -> 2
    {1.0f, 1250.0f},   // 3.5 -> 4
    {2.5f, 500.0f},    // 3.5 -> 4
    {5.0f, 450.0f},    // 5.5 -> 6
    {-1.0f, 750.0f},   // -0.5 -> 0
    {-1.0f, 1250.0f},  // -1.5 -> -2
    {-5.0f, 550.0f},   // -4.5 -> -4
}};

// A pixel of the display area to user-scale units: 1017 × 745 px spanning
// 14.955003 × 14.925012 units.
float columnToX(int column) { return static_cast<float>(column * 14.955003 / 1017.0); }
// Linear in the pixel index, so for example row 745 maps to 14.925012 and negative rows map to
// negative Y.
float rowToY(int row) { return static_cast<float>(row * 14.925012 / 745.0); }

class Generator {
 public:
  explicit Generator(std::uint64_t seed) : draw_(seed) {}

  // `quitsPer10000`: how often the event is an ESC or a double-click.
  Event next(std::int8_t pump, int quitsPer10000) {
    // `pump` is copied unchanged, so events from one call keep the caller's nesting and -1 means a
    // top-level event.
    Event event;
    event.pump = pump;
    // The roll covers 0 to 9999 in bands: below `quitsPer10000` a quit, then ticks up to 3499,
    // keys up to 6499, moves up to 9199 and clicks above that. With quitsPer10000 = 40, rolls 0–39
    // quit and ticks get 3460 of the 10000.
    const int roll = draw_.below(10000);
    // The quit band is tested first, so it takes its rolls away from the tick band and never
    // overlaps the others.
    if (roll < quitsPer10000) {
      if (draw_.below(2) == 0) {
        event.kind = Event::Kind::Key;
        event.key = kEscape;
      } else {
        event.kind = Event::Kind::DoubleClick;
      }
    } else if (roll < 3500) {
      event.kind = Event::Kind::Tick;
    } else if (roll < 6500) {
      event.kind = Event::Kind::Key;
      event.key = typedCharacter();
    } else if (roll < 9200) {
      event.kind = Event::Kind::Move;
      pointerPosition(event);
    } else {
      event.kind = Event::Kind::Click;
    }
    return event;
  }

 private:
  char16_t typedCharacter() {
    // Six draws in ten take a character from the table, and the rest take any 16-bit code.
    if (draw_.below(10) < 6) return kKeyTable[static_cast<std::size_t>(draw_.below(static_cast<int>(kKeyTable.size())))];
    const auto code = static_cast<char16_t>(draw_.below(0x10000));
    // A random code equal to ESC is moved to the next code, so ESC appears only in the quit band
    // and typed keys never end the window.
    return code == kEscape ? char16_t{kEscape + 1} : code;
  }

  void pointerPosition(Event& event) {
    const int roll = draw_.below(100);
    // Bands of the 0–99 roll: 0–49 over the display area, 50–84 far off it, 85–92 a halfway case,
    // and 93–99 the previous position. With no previous position yet, the last band falls back to
    // the display area, so `previous_` is never read empty.
    if (roll < 50 || (roll >= 93 && !previous_)) {
      // Over the display area, clipped part included.
      event.x = columnToX(draw_.below(1017));
      event.y = rowToY(draw_.below(745));
    } else if (roll < 85) {
      // A captured pointer dragged anywhere on a large screen, either side.
      event.x = columnToX(draw_.between(-20000, 20000));
      event.y = rowToY(draw_.between(-20000, 20000));
    } else if (roll < 93) {
      const auto& [x, y] = kHalfwayMoves[static_cast<std::size_t>(draw_.below(kHalfwayMoves.size()))];
      event.x = x;
      event.y = y;
    } else {
      // The same place again: X + Y equal to the previous sum.
      event.x = previous_->first;
      event.y = previous_->second;
    }
    // Recorded for every move whatever the band, so a repeat always copies the move just before
    // it.
    previous_ = std::pair{event.x, event.y};
  }

  Draw draw_;
  std::optional<std::pair<float, float>> previous_;
};

// Overloads picked by sameState's generic comparison and by failure messages, printing "unset" or
// "blank" for an empty value.
std::string text(const Int16& value) { return value ? std::to_string(*value) : "unset"; }
std::string text(const Single& value) {
  if (!value) return "unset";
  char buffer[32];
  // Nine significant digits keep distinct floats distinct in messages.
  std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(*value));
  return buffer;
}
std::string text(const std::optional<int>& holder) { return holder ? "pic(" + std::to_string(*holder) + ")" : "blank"; }

// The real window over the fake platform and the model, driven together.
class Run {
 public:
  Run(const std::vector<Event>& events, PlantedFault fault, Coverage* coverage)
      : events_(events), coverage_(coverage) {
    model_.fault = fault;
    // When the platform pumps with number `pump`, the model learns how many pictures are filled,
    // and each event tagged pump - 1 is posted so it runs inside that pump, in sequence order.
    platform_.onPump = [this](int pump) {
      // pic(pump - 1) has just been stored; events nested in this pump run now.
      model_.filled = pump;
      for (std::size_t i = 0; i < events_.size(); ++i) {
        if (events_[i].pump == pump - 1) platform_.post([this, i] { step(i); });
      }
    };
  }

  std::optional<Failure> all() {
    // Only top-level events are stepped here, and nested ones run through the pump hook during the
    // activation. The loop stops at the first recorded failure.
    for (std::size_t i = 0; i < events_.size() && !failure_; ++i) {
      if (events_[i].pump < 0) step(i);
    }
    return failure_;
  }

 private:
  void step(std::size_t index) {
    if (failure_) return;
    const Event& event = events_[index];
    // Snapshots taken before the handler, so the checks below can compare counts added by this one
    // event.
    const int picturesBefore = platform_.pictureSets;
    const std::size_t intervalsBefore = platform_.intervals.size();
    const bool endedBefore = model_.ended;
    std::optional<int> expectedPicture;
    std::optional<std::int32_t> expectedInterval;

    try {
      switch (event.kind) {
        case Event::Kind::Activate:
          window_.Form_Activate();
          // The model finishes activation only if neither the window nor a nested event ended it
          // first.
          if (!endedBefore && !model_.ended) model_.finishActivation();
          break;
        case Event::Kind::Tick:
          // Kept so the picture check and the coverage record can see the state the tick started
          // from.
          commandBeforeTick_ = window_.n;
          directionBeforeTick_ = {window_.m.value_or(0), window_.mm.value_or(0)};
          window_.Timer1_Timer();
          // After the window has ended, the model is left untouched, and the checks expect no
          // picture and no interval.
          if (!endedBefore) expectedPicture = model_.tick().shown;
          break;
        case Event::Kind::Key: {
          auto code = static_cast<std::int16_t>(event.key);
          window_.Picture1_KeyPress(code);
          if (!endedBefore) model_.key(event.key);
          break;
        }
        case Event::Kind::Move: {
          float x = event.x;
          float y = event.y;
          window_.Picture1_MouseMove(0, 0, x, y);
          if (!endedBefore) expectedInterval = model_.move(event.x, event.y);
          break;
        }
        case Event::Kind::Click:
          window_.Picture1_Click();
          if (!endedBefore) model_.click();
          break;
        case Event::Kind::DoubleClick:
          window_.Picture1_DblClick();
          // Set whether or not it had ended before, because a second end must still leave the
          // platform's end count at 1.
          model_.ended = true;
          break;
      }
    } catch (const std::exception& error) {
      // An exception becomes this event's failure rather than escaping, so shrink can keep calling
      // run.
      fail(index, std::string("the handler raised: ") + error.what());
      return;
    }
    // A nested event run inside Form_Activate may already have failed, and its message is kept as
    // the first one.
    if (failure_) return;  // an event nested in the activation failed first
    if (coverage_) record(event, endedBefore);

    if (auto problem = invariants()) return fail(index, *problem);
    if (auto problem = sameState()) return fail(index, *problem);
    // The platform must have been asked to end exactly once when the model has ended, and never
    // before.
    if (window_.ended() != model_.ended || platform_.ends != (model_.ended ? 1 : 0)) {
      return fail(index, "ended " + std::to_string(window_.ended()) + " with " + std::to_string(platform_.ends) +
                             " program ends, model ended " + std::to_string(model_.ended));
    }
    if (event.kind == Event::Kind::Activate) {
      // Nested events checked their own effects; here the picture table.
      for (int i = 0; i < kPictureCount; ++i) {
        // Entries below the model's fill count must hold the matching holder's picture, and the
        // rest must be empty.
        const PictureRef& expected = i < model_.filled ? platform_.holders[static_cast<std::size_t>(i)] : nullptr;
        if (window_.pic[static_cast<std::size_t>(i)] != expected) {
          return fail(index, "pic(" + std::to_string(i) + ") is not " +
                                 (expected ? "holder " + std::to_string(i) + "'s picture" : "empty"));
        }
      }
      return;
    }

    // Only a tick that arrives before the end may set a picture, and it must set exactly one.
    const bool ticked = event.kind == Event::Kind::Tick && !endedBefore;
    if (platform_.pictureSets != picturesBefore + (ticked ? 1 : 0)) {
      return fail(index, std::to_string(platform_.pictureSets - picturesBefore) + " pictures set, expected " +
                             (ticked ? "1" : "0"));
    }
    if (ticked) {
      // pic(0) exactly when the tick started with n = -3.
      const bool wordMark = commandBeforeTick_.value_or(0) == command::kShowWordMark;
      const std::optional<int> expected = wordMark ? model_.picture(0) : expectedPicture;
      if (platform_.shown() != expected || expectedPicture != expected) {
        return fail(index, "the tick showed " + text(platform_.shown()) + ", expected " + text(expected) +
                               " (n was " + text(commandBeforeTick_) + ")");
      }
    }
    // Only a move the model answers with an interval may set the timer, once and to that value.
    // Otherwise no interval may be added.
    const std::size_t intervalsAdded = platform_.intervals.size() - intervalsBefore;
    if (intervalsAdded != (expectedInterval ? 1u : 0u) ||
        (expectedInterval && platform_.intervals.back() != *expectedInterval)) {
      std::string given = intervalsAdded == 0 ? "no interval" : std::to_string(platform_.intervals.back()) + " ms";
      if (intervalsAdded > 1) given = std::to_string(intervalsAdded) + " intervals";
      return fail(index, "the timer was given " + given + ", expected " +
                             (expectedInterval ? std::to_string(*expectedInterval) + " ms" : "none"));
    }
  }

  std::optional<std::string> invariants() const {
    // Checks on the window alone, independent of the model, which name a broken rule even when the
    // model shares it.
    if (window_.m == 1 && window_.mm == 1) return "m and mm are both 1";
    if (window_.n) {
      constexpr std::array<int, 7> codes{1, 0, 3, -1, 2, -2, -3};
      if (std::find(codes.begin(), codes.end(), *window_.n) == codes.end()) {
        return "n = " + text(window_.n) + " is no command code";
      }
    }
    if (window_.l && (*window_.l < 0 || *window_.l > 23)) return "l = " + text(window_.l) + " is out of 0 to 23";
    return std::nullopt;
  }

  std::optional<std::string> sameState() const {
    std::string differences;
    // Generic so that each field pair resolves to its own `text` overload, and collects every
    // difference, not only the first.
    const auto compare = [&differences](const char* name, const auto& actual, const auto& expected) {
      if (actual != expected) differences += std::string(" ") + name + " = " + text(actual) + " (model " + text(expected) + ")";
    };
    compare("l", window_.l, model_.l);
    compare("m", window_.m, model_.m);
    compare("mm", window_.mm, model_.mm);
    compare("n", window_.n, model_.n);
    compare("m1", window_.m1, model_.m1);
    compare("mm1", window_.mm1, model_.mm1);
    compare("n1", window_.n1, model_.n1);
    compare("nm", window_.nm, model_.nm);
    compare("hl", window_.hl, model_.hl);
    compare("v1", window_.v1, model_.v1);
    compare("v2", window_.v2, model_.v2);
    compare("XYold", window_.XYold, model_.XYold);
    if (differences.empty()) return std::nullopt;
    return "state differs from the model:" + differences;
  }

  void record(const Event& event, bool endedBefore) {
    // Events after the end are not counted, and nested events that run before the end are counted
    // once each.
    if (endedBefore) return;
    if (event.pump >= 0) ++coverage_->nested;
    if (model_.ended && event.kind != Event::Kind::Activate) ++coverage_->quits;
    if (event.kind == Event::Kind::Tick && model_.v2) {
      coverage_->ticks.emplace(commandBeforeTick_.value_or(0), directionBeforeTick_.first,
                               directionBeforeTick_.second);
    }
    if (event.kind == Event::Kind::Move && model_.nm == 1) {
      // A move with nm at 1 counts as backward when n is the step-backward command, and as forward
      // otherwise.
      ++(model_.n == command::kStepBackward ? coverage_->scrubBackward : coverage_->scrubForward);
    }
  }

  void fail(std::size_t index, std::string what) { failure_ = Failure{index, std::move(what)}; }

  // A reference, so the sequence must outlive the Run; run() keeps it within one full expression.
  const std::vector<Event>& events_;
  FakePlatform platform_;
  // Declared after `platform_` so that members built in declaration order hand the window a
  // platform that already exists.
  Torvelin window_{platform_};
  WindowModel model_;
  Coverage* coverage_;
  Int16 commandBeforeTick_;
  std::pair<int, int> directionBeforeTick_;
  std::optional<Failure> failure_;
};

}  // namespace

std::string describe(const Event& event) {
  std::string text = event.pump >= 0 ? "[in pump after pic(" + std::to_string(event.pump) + ")] " : "";
  char buffer[96];
  switch (event.kind) {
    case Event::Kind::Activate: return text + "activate";
    case Event::Kind::Tick: return text + "tick";
    case Event::Kind::Click: return text + "click";
    case Event::Kind::DoubleClick: return text + "double-click";
    case Event::Kind::Key:
      // Printable ASCII also shows the character, and every other code shows only its number.
      if (event.key >= 0x20 && event.key < 0x7f) {
        std::snprintf(buffer, sizeof buffer, "key %u '%c'", static_cast<unsigned>(event.key), static_cast<char>(event.key));
      } else {
        std::snprintf(buffer, sizeof buffer, "key %u", static_cast<unsigned>(event.key));
      }
      return text + buffer;
    case Event::Kind::Move:
      std::snprintf(buffer, sizeof buffer, "move X=%.9g Y=%.9g", static_cast<double>(event.x), static_cast<double>(event.y));
      return text + buffer;
  }
  return text + "?";
}

std::string describe(const std::vector<Event>& events) {
  std::ostringstream out;
  for (std::size_t i = 0; i < events.size(); ++i) out << "  " << i << ": " << describe(events[i]) << '\n';
  return out.str();
}

std::vector<Event> generate(std::uint64_t seed, int count) {
  Generator generator(seed);
  // A second stream decides the sequence's shape, so the shape draws do not shift the event draws
  // and a seed still names one sequence.
  Draw draw(seed ^ 0x9e3779b97f4a7c15u);
  std::vector<Event> events;
  events.reserve(static_cast<std::size_t>(count) + 80);
  // Zero to three top-level events before the activation, none of them quits.
  const int before = draw.below(4);
  for (int i = 0; i < before; ++i) events.push_back(generator.next(-1, 0));
  events.push_back(Event{Event::Kind::Activate});
  for (std::int8_t pump = 0; pump < kPictureCount; ++pump) {
    // Each pump gets nested events one time in three, with one to three of them and quits at 40 in
    // 10000.
    if (draw.below(3) != 0) continue;
    const int nested = draw.between(1, 3);
    for (int i = 0; i < nested; ++i) events.push_back(generator.next(pump, 40));
  }
  while (static_cast<int>(events.size()) < count) events.push_back(generator.next(-1, 1));
  return events;
}

std::optional<Failure> run(const std::vector<Event>& events, PlantedFault fault, Coverage* coverage) {
  return Run(events, fault, coverage).all();
}

std::vector<Event> shrink(std::vector<Event> events,
                          const std::function<bool(const std::vector<Event>&)>& fails) {
  // Drop ever smaller chunks while the rest still fails.
  std::size_t chunks = 2;
  while (events.size() >= 2) {
    // Chunk size rounds up: 10 events in 2 chunks gives size 5, and the loop tries dropping events
    // 0–4 and then 5–9.
    const std::size_t size = (events.size() + chunks - 1) / chunks;
    bool dropped = false;
    for (std::size_t start = 0; start < events.size(); start += size) {
      std::vector<Event> rest(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(start));
      rest.insert(rest.end(), events.begin() + static_cast<std::ptrdiff_t>(std::min(start + size, events.size())),
                  events.end());
      if (fails(rest)) {
        events = std::move(rest);
        // After a drop the split is made coarser again, but never below two chunks.
        chunks = std::max<std::size_t>(chunks - 1, 2);
        dropped = true;
        break;
      }
    }
    if (dropped) continue;
    // Chunks of one event with no drop mean this phase can do no more.
    if (chunks >= events.size()) break;
    // No drop: the split is made twice as fine, capped at one event per chunk.
    chunks = std::min(chunks * 2, events.size());
  }
  // Then single events, until none can go.
  for (bool dropped = true; dropped;) {
    // Repeats full passes until no single removal still fails, so in the result every one-event
    // removal passes.
    dropped = false;
    for (std::size_t i = 0; i < events.size(); ++i) {
      std::vector<Event> rest = events;
      rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
      if (fails(rest)) {
        events = std::move(rest);
        dropped = true;
        break;
      }
    }
  }
  return events;
}

std::string report(std::uint64_t seed, const std::vector<Event>& events, const Failure& failure,
                   PlantedFault fault) {
  // The shrink predicate reruns the whole sequence with the same planted fault and no coverage.
  const std::vector<Event> shrunk =
      shrink(events, [fault](const std::vector<Event>& candidate) { return run(candidate, fault).has_value(); });
  // Run again to report the shrunk sequence's own failing event and message, which can differ from
  // the original's.
  const std::optional<Failure> shrunkFailure = run(shrunk, fault);
  std::ostringstream out;
  out << "seed " << seed << ": after event " << failure.event << " of " << events.size() << " ("
      << describe(events[failure.event]) << "): " << failure.what << '\n'
      << "shrunk to " << shrunk.size() << " events, failing after event "
      << (shrunkFailure ? std::to_string(shrunkFailure->event) : "?") << ": "
      << (shrunkFailure ? shrunkFailure->what : "(no longer fails)") << '\n'
      << describe(shrunk);
  return out.str();
}

}  // namespace torvelin::property
