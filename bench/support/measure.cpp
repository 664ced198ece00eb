/*
 * Timing and memory helpers for the benchmarks. They read files whole, take monotonic wall time,
 * take this process's CPU time from getrusage, and take another process's CPU time and any
 * process's Vm figures from /proc. summarize reduces samples to median, min and max, and
 * printSummaryRow prints those as one scaled table row.
 */
#include "bench/support/measure.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace torvelin::bench {

namespace {

double seconds(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

// A "Vm..." line of a status file of /proc, in bytes; -1 if absent.
std::int64_t statusBytes(const std::string& path, const std::string& field) {
  // Only the first line that starts with the field name is used.
  std::ifstream status(path);
  std::string line;
  while (std::getline(status, line)) {
    // rfind with position 0 is a prefix test, and the colon keeps a name from matching a longer
    // field that starts with it.
    if (line.rfind(field + ":", 0) != 0) continue;
    std::istringstream value(line.substr(field.size() + 1));
    std::int64_t kib = -1;
    value >> kib;
    // The value is given in kB, so 12345 becomes 12,641,280 bytes.
    return kib * 1024;
  }
  return -1;
}

}  // namespace

std::string readWholeFile(const std::string& path) {
  std::string text;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return text;
  char buffer[8192];
  // Reading chunks until fread returns 0, instead of asking for the size first, also works for
  // /proc files, which report no size.
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
  std::fclose(file);
  return text;
}

double monotonicSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double otherProcessCpuSeconds(pid_t pid) {
  const std::string text = readWholeFile("/proc/" + std::to_string(pid) + "/stat");
  // The command name may hold spaces; the fields after it are plain.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  // Skipping ") " makes the state field come first.
  std::istringstream rest(text.substr(close + 2));
  std::vector<std::string> fields{std::istream_iterator<std::string>(rest),
                                  std::istream_iterator<std::string>()};
  // utime and stime are fields 14 and 15 of the whole line, 12 and 13 here.
  if (fields.size() < 13) return -1;
  // For example, 250 user and 50 system ticks at 100 ticks a second give 3.0 s.
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  return (std::stod(fields[11]) + std::stod(fields[12])) / ticks;
}

std::int64_t selfStatusBytes(const std::string& field) { return statusBytes("/proc/self/status", field); }

std::int64_t processStatusBytes(pid_t pid, const std::string& field) {
  return statusBytes("/proc/" + std::to_string(pid) + "/status", field);
}

Summary summarize(std::vector<double> values) {
  // The values are taken by copy, so sorting leaves the caller's order untouched. An empty input
  // gives all zeros.
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  // For an even count the two middle values are averaged: {3, 1, 2, 4} sorts to 1, 2, 3, 4 and
  // gives a median of 2.5, a min of 1 and a max of 4.
  const double median =
      values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
  return {median, values.front(), values.back()};
}

void printSummaryRow(const std::string& label, const std::vector<double>& values, double scale) {
  const Summary s = summarize(values);
  // With scale 1000, a value of 0.0123 s prints as 12.3.
  std::printf("  %-44s %9.1f %9.1f %9.1f\n", label.c_str(), s.median * scale, s.min * scale,
              s.max * scale);
}

}  // namespace torvelin::bench
