/*
 * Describes the machine from /proc and prints that line once at start-up in any program linking
 * this file.
 */
#include "bench/common/machine.h"

#include <cstdio>
#include <fstream>
#include <thread>

namespace bench {

std::string ProcessorModel() {
  std::ifstream info("/proc/cpuinfo");
  std::string line;
  while (std::getline(info, line)) {
    // A prefix test for lines starting with "model name"; the first such line wins.
    if (line.rfind("model name", 0) != 0) continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos) break;
    const auto start = line.find_first_not_of(" \t", colon + 1);
    return start == std::string::npos ? "unknown" : line.substr(start);
  }
  return "unknown";
}

double LoadAverage() {
  std::ifstream load("/proc/loadavg");
  double one = -1.0;
  if (!(load >> one)) return -1.0;
  return one;
}

std::string MachineLine() {
  char text[64];
  // hardware_concurrency may report 0 when the count is unknown.
  std::snprintf(text, sizeof text, ", %u hardware threads, load %.2f",
                std::thread::hardware_concurrency(), LoadAverage());
  return "processor " + ProcessorModel() + text;
}

namespace {

// Every benchmark says what it runs on before anything else.
const bool kSaid = [] {
  // Runs during static initialization, before main.
  std::printf("%s\n", MachineLine().c_str());
  std::fflush(stdout);
  return true;
}();

}  // namespace

}  // namespace bench
