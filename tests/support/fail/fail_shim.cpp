// A preload library for tests: makes one system call fail on purpose, so that
// the built program's error paths can be driven from outside it.
//
//   TORVELIN_FAIL=<call>:<k>     the k-th call of <call> and every later one
//                                fail (k counts from 1)
//   TORVELIN_FAIL=<call>:<k>-<m> the k-th to the m-th call fail, and the
//                                calls after them work again
//
// <call> is one of timerfd_create, timerfd_settime, pthread_create. A failed
// call returns what the real one returns on failure, with errno set.

#include <dlfcn.h>
#include <pthread.h>
#include <sys/timerfd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

// True when this call of `name` is to fail.
bool shouldFail(std::string_view name, std::atomic<long>& calls) {
  const long number = ++calls;
  const char* setting = std::getenv("TORVELIN_FAIL");
  if (setting == nullptr) return false;
  const std::string_view text(setting);
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || text.substr(0, colon) != name) return false;
  char* end = nullptr;
  const long first = std::strtol(setting + colon + 1, &end, 10);
  const long last = *end == '-' ? std::strtol(end + 1, nullptr, 10) : std::numeric_limits<long>::max();
  return first >= 1 && number >= first && number <= last;
}

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

std::atomic<long> timerfdCreateCalls{0};
std::atomic<long> timerfdSettimeCalls{0};
std::atomic<long> pthreadCreateCalls{0};

}  // namespace

extern "C" {

int timerfd_create(int clockid, int flags) {
  if (shouldFail("timerfd_create", timerfdCreateCalls)) {
    errno = EMFILE;
    return -1;
  }
  static const auto call = real<int (*)(int, int)>("timerfd_create");
  return call(clockid, flags);
}

int timerfd_settime(int fd, int flags, const struct itimerspec* next, struct itimerspec* previous) {
  if (shouldFail("timerfd_settime", timerfdSettimeCalls)) {
    errno = EINVAL;
    return -1;
  }
  static const auto call =
      real<int (*)(int, int, const struct itimerspec*, struct itimerspec*)>("timerfd_settime");
  return call(fd, flags, next, previous);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                   void* argument) {
  if (shouldFail("pthread_create", pthreadCreateCalls)) return EAGAIN;
  static const auto call =
      real<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create");
  return call(thread, attributes, start, argument);
}

}  // extern "C"
