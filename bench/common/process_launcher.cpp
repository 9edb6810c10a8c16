// bench_launch: starts one program as its own process and reports its wall time and its own
// peak resident memory. A benchmark holding hundreds of megabytes cannot measure a child's
// peak itself: the kernel carries the parent's resident size into a forked child's peak, and
// exec keeps it. This program is small, so a child it starts peaks at what the child uses.
//
//   bench_launch REPORT_FD PROGRAM [ARGUMENT...]
//
// Runs PROGRAM with the arguments (searched on PATH), its standard streams those of this
// process, and writes one line "SECONDS PEAK_KIB STATUS" to the descriptor REPORT_FD, which
// the program does not inherit. STATUS is the exit code, or 128 + the signal that ended it.
// Exits 0 when the line was written, 127 when the program could not be started.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: bench_launch REPORT_FD PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  char* end = nullptr;
  const long fd = std::strtol(argv[1], &end, 10);
  if (*end != '\0' || fd < 3 || fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC) != 0) {
    std::fprintf(stderr, "bench_launch: %s is no open descriptor above 2\n", argv[1]);
    return 2;
  }
  timespec t0{}, t1{};
  clock_gettime(CLOCK_MONOTONIC, &t0);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, argv[2], nullptr, nullptr, argv + 2, environ);
  if (failed != 0) {
    std::fprintf(stderr, "bench_launch: cannot start %s: %s\n", argv[2], std::strerror(failed));
    return 127;
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0)
    if (errno != EINTR) return 127;
  clock_gettime(CLOCK_MONOTONIC, &t1);
  const double seconds = static_cast<double>(t1.tv_sec - t0.tv_sec) +
                         static_cast<double>(t1.tv_nsec - t0.tv_nsec) * 1e-9;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  char line[96];
  const int n = std::snprintf(line, sizeof line, "%.6f %ld %d\n", seconds, usage.ru_maxrss, code);
  return write(static_cast<int>(fd), line, static_cast<std::size_t>(n)) == n ? 0 : 1;
}
