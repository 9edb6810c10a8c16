/*
 * Writes the data-management run log. One log at a time is held in a single static state shared
 * across the process: OpenRunLog creates the file, LogRunMessage appends lines while level 1 is on
 * and a file is open, and CloseRunLog ends it. Each line may begin with a UTC time stamp, and is
 * converted character by character to the runtime's multibyte encoding with CR LF ends.
 */
#include "corvane/catalog/data/run_log.h"

#include <unistd.h>

#include <cstdio>
#include <cwchar>
#include <ctime>

#include "corvane/framework/files/owned_files.h"
#include "corvane/framework/files/last_error_record.h"
#include "platform/com/text.h"
#include "platform/com/unknown.h"

namespace velk::corvane {
namespace {

struct RunLog {
  std::FILE* file = nullptr;
  bool level1 = false;
  bool timeStamps = false;
};

RunLog& State() {
  static RunLog log;
  return log;
}

// One character in the runtime's multibyte encoding; '?' for one it cannot encode.
void AppendChar(std::string& out, wchar_t c) {
  // A line feed becomes CR LF; the file is opened in binary mode, so these bytes are written as
  // they are.
  if (c == L'\n') {
    out += "\r\n";
    return;
  }
  char buffer[16];
  std::mbstate_t state{};
  const std::size_t n = std::wcrtomb(buffer, c, &state);
  if (n == static_cast<std::size_t>(-1))
    out += '?';
  else
    out.append(buffer, n);
}

}  // namespace

std::string FormatRunLogLine(const std::wstring& message, std::chrono::system_clock::time_point at,
                             bool timeStamps) {
  std::string line;
  // For 61500 ms past the epoch, seconds is 61 and the clock part reads 00:01:01.500, after the
  // date and four spaces and before a > marker.
  if (timeStamps) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch());
    const std::time_t seconds = static_cast<std::time_t>(ms.count() / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "%04d-%02d-%02d    %02d:%02d:%02d.%03d > ",
                  utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                  utc.tm_sec, static_cast<int>(ms.count() % 1000));
    line = prefix;
  }
  for (wchar_t c : message) AppendChar(line, c);
  // A message already ending in a line feed gets no second line end: done followed by a line feed
  // ends with one CR LF, and an empty message gives a bare line end.
  if (message.empty() || message.back() != L'\n') line += "\r\n";
  return line;
}

bool OpenRunLog(const std::wstring& path) {
  RunLog& log = State();
  // A second open while a log is open fails and leaves that log untouched.
  if (log.file) return false;
  // The log folder lies in the scratch folder, where others may write: the file is made anew,
  // in a folder of this user's, without following a link at its name; a refusal's reason is
  // left in the last-error record.
  const std::size_t cut = path.find_last_of(L"/\\");
  // For logs/RpfError.log the folder is logs and the name RpfError.log; a path without a separator
  // is taken in the current folder.
  const std::wstring folder = cut == std::wstring::npos ? L"." : path.substr(0, cut);
  const std::wstring name = cut == std::wstring::npos ? path : path.substr(cut + 1);
  int fd = -1;
  try {
    fd = CreateOwnedFile(folder, name, true);
  } catch (const ComError& e) {
    SetLastErrorInfo(e.Error(), Bstr(e.Description()));
    return false;
  }
  log.file = ::fdopen(fd, "wb");
  if (!log.file) ::close(fd);
  return log.file != nullptr;
}

void CloseRunLog() {
  RunLog& log = State();
  if (!log.file) return;
  std::fclose(log.file);
  log.file = nullptr;
}

bool RunLogOpen() { return State().file != nullptr; }
void SetRunLogLevel1(bool on) { State().level1 = on; }
void SetRunLogTimeStamps(bool on) { State().timeStamps = on; }

void LogRunMessage(const std::wstring& message) {
  RunLog& log = State();
  if (!log.level1 || !log.file) return;
  // The message is cut to kRunLogMessageLimit wide characters before the stamp and line end are
  // added, and each line is flushed at once, so it is written even if the log is never closed.
  const std::string line =
      FormatRunLogLine(message.substr(0, kRunLogMessageLimit), std::chrono::system_clock::now(),
                       log.timeStamps);
  std::fwrite(line.data(), 1, line.size(), log.file);
  std::fflush(log.file);
}

}  // namespace velk::corvane
