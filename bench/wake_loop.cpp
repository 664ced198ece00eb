// The least a 1 ms loop costs on this machine: a thread that wakes from a
// 1 ms timerfd through poll() and reads it, and does nothing else, with no
// window and no toolkit. torvelin_bench_run_cost prints its CPU beside the
// program's, as the part of a 1 ms run that no painting can save. Runs
// until killed.

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>

int main() {
  const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  if (fd < 0) return 1;
  const itimerspec every{{0, 1'000'000}, {0, 1'000'000}};  // 1 ms
  if (timerfd_settime(fd, 0, &every, nullptr) != 0) return 1;
  pollfd watched{fd, POLLIN, 0};
  for (;;) {
    if (poll(&watched, 1, -1) < 0) return 1;
    std::uint64_t expirations = 0;
    if (read(fd, &expirations, sizeof expirations) != sizeof expirations) return 1;
  }
}
