// Timing a benchmark's side beside its peer.
//
// Whole programs against the peer's command, as processes (what the user waits for):
//
//   bench::SessionSide ours{"trevik session, ...", trevikCommandLine};
//   bench::SessionSide peer{"GeoConvert ...", peerCommandLine};
//   ours.prepare = [&] { /* untimed: a fresh output folder */ };
//   ours.check = [&] { return std::string(); /* untimed: empty when the run's output is right */ };
//   bench::SessionComparison c{"what is compared", ours, peer, 2.0 /* goal: peer/ours */};
//   const bool met = bench::CompareSessions(c, bench::Rounds(5));
//
// Each side is a shell command line, started as its own process through the small program
// bench_launch (bench/common/process_launcher.cpp), so its peak is its own: a child forked from
// a benchmark that holds data would count the benchmark's memory as its own. After one untimed
// warm-up run of each, the sides run in turn, ours then the peer, round after round, so a change
// in the machine's load falls on both alike. Printed: the processor, the load as the runs start
// and end, each side's min and median wall time and its largest peak resident set, the ratio
// peer time / our time of every pair with its min and median, and the goal (the median ratio
// wanted) beside it, then the peer's min time over ours and its median time over ours. A run
// that exits non-zero or whose check fails stops the benchmark.
//
// RunCommand runs one command line the same way (for preparing inputs, or a peak alone).
//
// For kernels in the benchmark's own process: Side, Alternate, PrintSides, PrintRatio.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/common/machine.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;  // NOLINT(readability-redundant-declaration): posix_spawn's environment

namespace bench {

// The smallest, the largest, the median of a list of figures (0 for none).
inline double MinOf(const std::vector<double>& v) {
  return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}
inline double MaxOf(const std::vector<double>& v) {
  return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}
inline double MedianOf(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Side {
  std::string name;
  std::function<void()> run;  // one run of the side's whole work
  std::vector<double> seconds{};
  double Min() const { return MinOf(seconds); }
  double Median() const { return MedianOf(seconds); }
  double Max() const { return MaxOf(seconds); }
};

// Rounds from VELK_BENCH_ROUNDS, else the given number.
inline int Rounds(int fallback) {
  const char* r = std::getenv("VELK_BENCH_ROUNDS");
  return r && std::atoi(r) > 0 ? std::atoi(r) : fallback;
}

// Runs every side once per round, in turn, after one untimed warm-up run of each.
inline void Alternate(std::vector<Side>& sides, int rounds) {
  for (Side& s : sides) s.run();
  for (int r = 0; r < rounds; ++r)
    for (Side& s : sides) {
      const auto t0 = std::chrono::steady_clock::now();
      s.run();
      s.seconds.push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}

// The sides' figures (the slowest run too: a side whose runs fall into a fast and a slow kind
// shows it there), and the load they were measured under.
inline void PrintSides(const std::vector<Side>& sides) {
  std::printf("load average %.2f as the rounds ended\n", LoadAverage());
  for (const Side& s : sides)
    std::printf("%-48s min %8.3f s  median %8.3f s  max %8.3f s  (%zu runs)\n", s.name.c_str(),
                s.Min(), s.Median(), s.Max(), s.seconds.size());
}

// a's time over b's, by minimum and by median.
inline void PrintRatio(const char* what, const Side& a, const Side& b) {
  std::printf("%-48s %.2fx (min)  %.2fx (median)\n", what, a.Min() / b.Min(),
              a.Median() / b.Median());
}

// One process run: its wall time, its own peak resident set, its exit status (the exit code,
// or 128 + the signal that ended it; 127 when it could not be started).
struct ProcessRun {
  double seconds = 0.0;
  long long peakBytes = 0;
  int status = 127;
};

// Runs a shell command line (/bin/sh -c) as its own process through bench_launch, found beside
// the benchmark. Its peak is the largest of the shell and the processes it waited for.
inline ProcessRun RunProcess(const std::string& command) {
  ProcessRun run;
  std::string launcher =
      (std::filesystem::canonical("/proc/self/exe").parent_path() / "bench_launch").string();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return run;
  if (fds[1] == 3) {  // the launcher's report descriptor must come from another number
    const int moved = fcntl(fds[1], F_DUPFD_CLOEXEC, 4);
    close(fds[1]);
    fds[1] = moved;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  std::string sh = "/bin/sh", dashC = "-c", three = "3", line = command;
  char* argv[] = {launcher.data(), three.data(), sh.data(), dashC.data(), line.data(), nullptr};
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, launcher.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  int status = 0;
  if (failed == 0)
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  char text[128] = {};
  const ssize_t n = failed == 0 ? read(fds[0], text, sizeof text - 1) : -1;
  close(fds[0]);
  long peakKib = 0;
  if (n > 0 && std::sscanf(text, "%lf %ld %d", &run.seconds, &peakKib, &run.status) == 3)
    run.peakBytes = static_cast<long long>(peakKib) * 1024;
  else
    run.status = 127;
  return run;
}

// Runs a shell command line as a user would and gives its own peak resident memory, in bytes;
// ends the benchmark when the command fails.
inline long long RunCommand(const std::string& command) {
  const ProcessRun run = RunProcess(command);
  if (run.status != 0) {
    std::fprintf(stderr, "failed (status %d): %s\n", run.status, command.c_str());
    std::exit(1);
  }
  return run.peakBytes;
}

// One side of a comparison of whole processes.
struct SessionSide {
  std::string name;
  std::string command;                   // a shell command line, as the user types it
  std::function<void()> prepare{};       // untimed, before every run (a fresh output, say)
  std::function<std::string()> check{};  // untimed, after every run: empty, or what is wrong
  std::vector<double> seconds{};
  long long peakBytes = 0;  // the largest of its runs' peaks
};

struct SessionComparison {
  std::string what;
  SessionSide ours, peer;
  double goal = 1.0;             // the peer's time over ours wanted, by the median of the pairs
  std::vector<double> ratios{};  // peer / ours, round by round
};

// One timed (or warm-up) run of a side; ends the benchmark when it fails.
inline void RunSide(SessionSide& side, bool timed) {
  if (side.prepare) side.prepare();
  const ProcessRun run = RunProcess(side.command);
  if (run.status != 0) {
    std::fprintf(stderr, "%s: exit status %d: %s\n", side.name.c_str(), run.status,
                 side.command.c_str());
    std::exit(1);
  }
  if (side.check) {
    const std::string wrong = side.check();
    if (!wrong.empty()) {
      std::fprintf(stderr, "%s: %s\n", side.name.c_str(), wrong.c_str());
      std::exit(1);
    }
  }
  if (!timed) return;
  side.seconds.push_back(run.seconds);
  side.peakBytes = std::max(side.peakBytes, run.peakBytes);
}

// Runs and prints one comparison; whether its goal was met.
inline bool CompareSessions(SessionComparison& c, int rounds) {
  std::printf("%s\n  %s\n", c.what.c_str(), MachineLine().c_str());
  std::fflush(stdout);
  RunSide(c.ours, false);
  RunSide(c.peer, false);
  for (int r = 0; r < rounds; ++r) {
    RunSide(c.ours, true);
    RunSide(c.peer, true);
    c.ratios.push_back(c.peer.seconds.back() / c.ours.seconds.back());
  }
  for (const SessionSide* s : {&c.ours, &c.peer})
    std::printf("  %-4s %-52s min %8.3f s  median %8.3f s  peak %7.1f MiB  (%zu runs)\n",
                s == &c.ours ? "ours" : "peer", s->name.c_str(), MinOf(s->seconds),
                MedianOf(s->seconds), static_cast<double>(s->peakBytes) / 1048576.0,
                s->seconds.size());
  std::printf("  peer/ours pair by pair:");
  for (double r : c.ratios) std::printf(" %.2f", r);
  const double median = MedianOf(c.ratios);
  const bool met = median >= c.goal;
  std::printf("\n  peer/ours min %.2fx  median %.2fx   goal: at least %.2fx by the median, %s\n",
              MinOf(c.ratios), median, c.goal, met ? "met" : "NOT MET");
  // The sides' own figures set side by side: the fastest run of each, the median run of each.
  std::printf("  peer/ours of the sides' min times %.2fx, of their median times %.2fx\n",
              MinOf(c.peer.seconds) / MinOf(c.ours.seconds),
              MedianOf(c.peer.seconds) / MedianOf(c.ours.seconds));
  std::printf("  load %.2f as the runs ended\n", LoadAverage());
  std::fflush(stdout);
  return met;
}

}  // namespace bench
