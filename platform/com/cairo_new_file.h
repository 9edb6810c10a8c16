// cairo writes its PNG and SVG streams into a new file beside the output (file_io.h).
#pragma once

#include <cairo.h>

#include "platform/com/file_io.h"

namespace velk {

// A cairo_write_func_t whose closure is the NewFileBeside; a failed write ends cairo's stream.
inline cairo_status_t WriteToNewFile(void* closure, const unsigned char* data,
                                     unsigned int length) {
  return static_cast<NewFileBeside*>(closure)->Write(data, length) == 0 ? CAIRO_STATUS_SUCCESS
                                                                        : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace velk
