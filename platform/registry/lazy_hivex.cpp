// The hivex functions the registry's hive files call, each opening libhivex.so.0 on the first call
// (platform/com/lazy_library.h): only a session that reads or writes an option file loads it.
// Declared hidden, so they serve libplatform.so alone.
#pragma GCC visibility push(hidden)
#include <hivex.h>
#pragma GCC visibility pop

#include "platform/com/lazy_library.h"

namespace {
constexpr const char* kHivex = "libhivex.so.0";
}  // namespace

// The name once, as the function and as its text.
#define VELK_HIVEX(name, ...) return velk::lazy::Call<&name>(kHivex, #name, __VA_ARGS__)

extern "C" {

int hivex_close(hive_h* h) { VELK_HIVEX(hivex_close, h); }
int hivex_commit(hive_h* h, const char* filename, int flags) {
  VELK_HIVEX(hivex_commit, h, filename, flags);
}
hive_node_h hivex_node_add_child(hive_h* h, hive_node_h parent, const char* name) {
  VELK_HIVEX(hivex_node_add_child, h, parent, name);
}
hive_node_h* hivex_node_children(hive_h* h, hive_node_h node) {
  VELK_HIVEX(hivex_node_children, h, node);
}
char* hivex_node_name(hive_h* h, hive_node_h node) { VELK_HIVEX(hivex_node_name, h, node); }
int hivex_node_set_values(hive_h* h, hive_node_h node, size_t nr_values,
                          const hive_set_value* values, int flags) {
  VELK_HIVEX(hivex_node_set_values, h, node, nr_values, values, flags);
}
hive_value_h* hivex_node_values(hive_h* h, hive_node_h node) {
  VELK_HIVEX(hivex_node_values, h, node);
}
hive_h* hivex_open(const char* filename, int flags) { VELK_HIVEX(hivex_open, filename, flags); }
hive_node_h hivex_root(hive_h* h) { VELK_HIVEX(hivex_root, h); }
char* hivex_value_key(hive_h* h, hive_value_h val) { VELK_HIVEX(hivex_value_key, h, val); }
char* hivex_value_value(hive_h* h, hive_value_h val, hive_type* t, size_t* len) {
  VELK_HIVEX(hivex_value_value, h, val, t, len);
}
}  // extern "C"
