#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace torvelin::bench {

// The whole content of a file; empty when it cannot be read.
std::string readWholeFile(const std::string& path);

// CLOCK_MONOTONIC in seconds: comparable across the processes of one machine,
// so a parent can time a child's phases against its own fork.
double monotonicSeconds();

// User plus system CPU time of this process, all threads, in seconds.
double processCpuSeconds();

// User plus system CPU time of another process, from /proc/<pid>/stat, in
// seconds; -1 when it cannot be read.
double otherProcessCpuSeconds(pid_t pid);

// A "Vm..." line of /proc/self/status (VmRSS, VmHWM), in bytes; -1 if absent.
std::int64_t selfStatusBytes(const std::string& field);
// The same of another process, from /proc/<pid>/status.
std::int64_t processStatusBytes(pid_t pid, const std::string& field);

struct Summary {
  double median = 0;
  double min = 0;
  double max = 0;
};
Summary summarize(std::vector<double> values);

// Prints "  label  median  min  max" with every value multiplied by `scale`.
void printSummaryRow(const std::string& label, const std::vector<double>& values, double scale);

}  // namespace torvelin::bench
