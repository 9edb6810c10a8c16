#include "platform/com/unknown.h"

#include <new>
#include <system_error>

namespace velk {

bool IsSameObject(IUnknown* a, IUnknown* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  ComPtr<IUnknown> ua = QueryAs<IUnknown>(a);
  ComPtr<IUnknown> ub = QueryAs<IUnknown>(b);
  return ua.get() == ub.get();
}

HRESULT HresultFromCurrentException() noexcept {
  try {
    throw;
  } catch (const ComError& e) {
    return e.Error();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::system_error& e) {
    // A thread that could not be started: the process is out of memory or threads.
    return e.code() == std::errc::resource_unavailable_try_again ||
                   e.code() == std::errc::not_enough_memory
               ? E_OUTOFMEMORY
               : E_FAIL;
  } catch (...) {
    // Anything else thrown at the boundary: a plain failure.
    return E_FAIL;
  }
}

}  // namespace velk
