// GDAL's messages kept off stderr for a piece of work: the failure is told by the result (and
// GDAL's last error), which the caller turns into a reason of its own.
#pragma once

#include <cpl_error.h>

#include <utility>

namespace velk::host {

// Quiet while it lives; the handler is popped on every way out, exceptions included.
class QuietGdalErrors : CPLErrorHandlerPusher {
 public:
  QuietGdalErrors() : CPLErrorHandlerPusher(CPLQuietErrorHandler) {}
  QuietGdalErrors(const QuietGdalErrors&) = delete;
  QuietGdalErrors& operator=(const QuietGdalErrors&) = delete;
};

// What `work()` gives, run quietly.
template <class Work>
decltype(auto) Quietly(Work&& work) {
  const QuietGdalErrors quiet;
  return std::forward<Work>(work)();
}

}  // namespace velk::host
