// Libraries opened the first time the process calls one of their functions, not as it starts.
//
// Loading a library costs every process that links it: the loader maps it and the libraries it
// needs, relocates them and runs their initialisers before main. cairo (with its X11 and font
// chain) and hivex serve only the sessions that draw pictures or write option files, so the
// platform calls them through functions of its own that open the real library on their first
// call (lazy_cairo.cpp, registry/lazy_hivex.cpp). Those functions are hidden inside
// libplatform.so: a program or test that calls the library itself links it as usual.
#pragma once

namespace velk {

// The address of the function `name` of the shared library `library` (a soname such as
// "libcairo.so.2"), which is opened on first use and kept open for the process. When the library
// or the function cannot be found the process ends (status 127) with the loader's reason, as it
// would have at start-up with the library linked.
void* LazyFunction(const char* library, const char* name);

namespace lazy {

// Calls the library's function of the same name and type as F (a forwarder of the platform's),
// found once. Hidden, with the address it keeps, as the forwarders are.
template <auto F, typename... Args>
[[gnu::visibility("hidden")]] decltype(auto) Call(const char* library, const char* name,
                                                  Args... args) {
  static const auto real = reinterpret_cast<decltype(F)>(LazyFunction(library, name));
  return real(args...);
}

}  // namespace lazy
}  // namespace velk
