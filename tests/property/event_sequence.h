#pragma once

// Random event sequences for the window, run against the real window over the
// fake platform and against the model side by side, with a check after every
// event and a shrinker that cuts a failing sequence down.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/property/window_model.h"

namespace torvelin::property {

struct Event {
  enum class Kind : std::uint8_t { Activate, Tick, Key, Move, Click, DoubleClick };
  Kind kind = Kind::Tick;
  // -1 for an event of its own; 0 to 24 for one that runs inside the
  // activation's pump after pic(pump) was stored.
  std::int8_t pump = -1;
  char16_t key = 0;        // Key: the typed character
  float x = 0, y = 0;      // Move: user-scale units
};

std::string describe(const Event& event);
std::string describe(const std::vector<Event>& events);

// `count` events from `seed`, the same on every run: a few before the
// activation, some nested inside its pumps, the rest after it. Typed
// characters cover all 16-bit codes, weighted towards the key table; ESC and
// double-clicks are rare and end the sequence's effect, as they quit.
std::vector<Event> generate(std::uint64_t seed, int count);

struct Failure {
  std::size_t event;  // index into the sequence of the event after which a check failed
  std::string what;
};

// What a run went through, to show the sequences reach the cases that matter.
struct Coverage {
  // (n, m, mm), unset read as 0, at the start of ticks after the activation.
  std::set<std::tuple<int, int, int>> ticks;
  int nested = 0;         // events run inside the activation's pumps
  int quits = 0;          // ESC or double-clicks that ended a run
  int scrubBackward = 0;  // scrub-mode moves that posted a step back
  int scrubForward = 0;   // and a step forward
};

// Runs the sequence and returns the first check that fails.
std::optional<Failure> run(const std::vector<Event>& events, PlantedFault fault = PlantedFault::None,
                           Coverage* coverage = nullptr);

// A shorter sequence that still fails `fails`: delta debugging down to a
// sequence from which no single event can be dropped.
std::vector<Event> shrink(std::vector<Event> events,
                          const std::function<bool(const std::vector<Event>&)>& fails);

// Seed, failure, and the shrunk sequence with its own failure, for a report.
std::string report(std::uint64_t seed, const std::vector<Event>& events, const Failure& failure,
                   PlantedFault fault = PlantedFault::None);

}  // namespace torvelin::property
