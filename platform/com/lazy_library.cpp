#include "platform/com/lazy_library.h"

#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>

namespace velk {

void* LazyFunction(const char* library, const char* name) {
  // dlopen counts its opens and gives the library already loaded, so each function may open it.
  // RTLD_LOCAL: the library's names stay out of the process's global scope.
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  void* function = handle ? dlsym(handle, name) : nullptr;
  if (!function) {
    const char* reason = dlerror();
    std::fprintf(stderr, "error while loading shared libraries: %s\n", reason ? reason : library);
    std::_Exit(127);
  }
  return function;
}

}  // namespace velk
