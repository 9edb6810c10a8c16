// A component library's module, the same for both libraries: its server module (object map,
// factories), its own resources and the localized module that may stand in for them, start-up
// and shutdown, and the exported entry points. Each library describes itself once, from its
// composition root, as the loader attaches it (AttachLibrary); everything else is here.
#pragma once

#include <string>

#include "platform/registry/server_module.h"

namespace velk {

// What makes one library differ from the other.
struct LibraryDescription {
  const wchar_t* name = L"";
  const res::EmbeddedResource* resources = nullptr;
  ObjectMapEntry* objectMap = nullptr;
  GUID typeLibId{};
  // The library's own attach step, run once the module has started (null: none).
  void (*onAttach)() = nullptr;
  // The library's own clean-up, run before the module ends (null: none).
  void (*cleanUp)() = nullptr;
};

// Takes the library's description (the first one counts) and attaches the module: the loader's
// attach step of the library.
void AttachLibrary(const LibraryDescription& description);

ServerModule& Module();

// The module the string-table texts and dialog templates come from (the localized module when
// one is installed, else the library itself); bitmaps, cursors and registry scripts always
// come from the library.
res::ResourceModule* ResourceInstance();
res::ResourceModule* DeliverableInstance();

// A string-table text from the resource instance (empty when the id is missing).
std::wstring LoadResString(UINT id);

// Process attach (once until detached): the C runtime locale set to the user's default, the
// module started with its own resources, the localized resource module (when one is installed)
// made the resource instance, then the library's own attach step. Process detach: the
// library's clean-up, then the localized module freed and the factories released. Run by the
// loader, callable again by tests.
void ProcessAttach();
void ProcessDetach();

}  // namespace velk
