/*
 * Makes the layers that session actions put into the focus map, and finds, lists, removes and
 * reorders layers by name. SessionLayer is a small ILayer that keeps its name and flags in fields
 * and answers only the extra interface IDs it was given. MakeDataLayer builds one only after GDAL
 * has opened the file; MakeNamedLayer builds one from IDs that InterfaceByName parsed. The add,
 * remove and move actions work on the focus map's top-level layers and rebuild the whole order for
 * a move. LayerByName also looks inside composite layers, checking the top level first.
 */
#include "apps/trevik/session_layers.h"

#include "apps/trevik/session_action_table.h"
#include "platform/com/out_param.h"
#include "platform/com/plain_text.h"
#include "platform/host/display/contents_view.h"
#include "platform/host/display/layer.h"

#include <gdal_priv.h>

#include <algorithm>
#include <filesystem>

#include "interfaces/catalog_layer_ids.h"
#include "platform/com/text.h"
#include "platform/host/formats/dataset_files.h"
#include "platform/host/formats/gdal_drivers.h"
#include <cwctype>

namespace trevik {

namespace {

// Every getter and setter only reads or writes a field. A data layer keeps none of its file, only
// the name it was given.
class SessionLayer : public velk::ComObjectRoot<SessionLayer, ILayer> {
 public:
  void Init(std::wstring name, std::vector<IID> answers, bool valid) {
    name_ = std::move(name);
    answers_ = std::move(answers);
    valid_ = valid;
  }
  // Answers each IID listed in answers_ with this object's ILayer pointer, AddRef'd because the
  // caller owns the reference it gets back. Any other IID gets E_NOINTERFACE from here.
  HRESULT QueryExtra(REFIID riid, void** ppv) {
    for (const IID& iid : answers_)
      if (iid == riid) {
        *ppv = static_cast<ILayer*>(this);
        AddRef();
        return S_OK;
      }
    return E_NOINTERFACE;
  }
  HRESULT get_Name(BSTR* name) override {
    return velk::OutText(name, name_);
  }
  HRESULT put_Name(BSTR name) override {
    name_ = velk::BstrToWstring(name);
    return S_OK;
  }
  HRESULT get_Visible(VARIANT_BOOL* visible) override {
    return velk::Out(visible, velk::ToVariantBool(visible_));
  }
  HRESULT put_Visible(VARIANT_BOOL visible) override {
    visible_ = visible != VARIANT_FALSE;
    return S_OK;
  }
  HRESULT get_Valid(VARIANT_BOOL* valid) override {
    return velk::Out(valid, velk::ToVariantBool(valid_));
  }
  HRESULT get_Cached(VARIANT_BOOL* cached) override {
    return velk::Out(cached, velk::ToVariantBool(cached_));
  }
  HRESULT put_Cached(VARIANT_BOOL cached) override {
    // Comparing with 0 is the same test as with VARIANT_FALSE, so any nonzero value counts as
    // cached.
    cached_ = cached != 0;
    return S_OK;
  }

 private:
  std::wstring name_;
  bool cached_ = false;
  std::vector<IID> answers_;
  // Init always overwrites this, so the default matters only before Init runs.
  bool valid_ = true;
  bool visible_ = true;
};

// The layer is initialised before any caller can see it. The Release balances the reference that
// Create handed out, so the returned ComPtr is what keeps the object alive.
velk::ComPtr<ILayer> Make(const std::wstring& name, const std::vector<IID>& answers, bool valid) {
  velk::ComObject<SessionLayer>* p = nullptr;
  velk::Check(velk::ComObject<SessionLayer>::Create(&p));
  p->Init(name, answers, valid);
  velk::ComPtr<ILayer> layer(static_cast<ILayer*>(p));
  p->Release();
  return layer;
}

}  // namespace

// Returns null with *problem set when the path is missing, is neither plain files nor a folder, or
// GDAL cannot open it; problem must not be null. With an empty name the layer takes the file's
// stem: "/data/elev.tif" is shown as "elev".
velk::ComPtr<ILayer> MakeDataLayer(const std::wstring& path, const std::wstring& name,
                                   std::wstring* problem) {
  std::string file = velk::ToUtf8(path);
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    *problem = L"no such file: " + path;
    return nullptr;
  }
  // A folder may be a dataset; a pipe would block the reader for ever.
  if (const std::string why = velk::host::WhyNotPlainFiles(file);
      !why.empty() && !std::filesystem::is_directory(file, ec)) {
    *problem = L"cannot open " + path + L": " + velk::FromUtf8(why);
    return nullptr;
  }
  // The drivers must be registered before Open, or no format would be recognised.
  velk::host::EnsureGdalDrivers();
  // The dataset is opened only to prove that it can be read. The unique pointer closes it again
  // when the function returns.
  const GDALDatasetUniquePtr ds(GDALDataset::Open(
      file.c_str(), GDAL_OF_RASTER | GDAL_OF_VECTOR | GDAL_OF_READONLY));
  if (!ds) {
    *problem = L"not a readable raster or vector file: " + path;
    return nullptr;
  }
  std::wstring shown =
      name.empty() ? velk::FromUtf8(std::filesystem::path(file).stem().string()) : name;
  return Make(shown, {}, true);
}

velk::ComPtr<ILayer> MakeNamedLayer(const std::wstring& name, const std::vector<IID>& interfaces,
                                    bool valid) {
  return Make(name, interfaces, valid);
}

// Known interface names are matched without regard to case, so "izelrasterlayer" works. Any other
// word is parsed as a GUID string, and false comes back when neither works.
bool InterfaceByName(const std::wstring& word, IID* iid) {
  struct Named {
    const wchar_t* name;
    IID iid;
  };
  const Named names[] = {
      {L"IZelDtedLayer", velk::ids::IID_IZelDtedLayer},
      {L"IZelRasterLayer", velk::ids::IID_IZelRasterLayer},
      {L"IZelVectorLayer", velk::ids::IID_IZelVectorLayer},
      {L"ILayer", IidOf<ILayer>()},
  };
  for (const Named& n : names)
    if (velk::EqualsNoCase(word, n.name)) {
      *iid = n.iid;
      return true;
    }
  return velk::GuidFromString(word, *iid);
}

namespace {

using velk::Bstr;
using velk::ComPtr;
using velk::QueryAs;

// Searches depth first: the layer's own name, then each child of a composite in index order. Null
// children are skipped, and the first match wins.
ComPtr<ILayer> FindIn(ILayer* layer, const std::wstring& name) {
  Bstr n;
  layer->get_Name(&n);
  if (n.str() == name) return ComPtr<ILayer>(layer);
  if (auto group = QueryAs<ICompositeLayer>(layer)) {
    LONG count = 0;
    group->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
      ComPtr<ILayer> child;
      group->get_Layer(i, child.put());
      if (!child) continue;
      if (auto found = FindIn(child.get(), name)) return found;
    }
  }
  return nullptr;
}


// The map's top-level layers, top first.
std::vector<ComPtr<ILayer>> MapLayers(IBasicMap* map) {
  LONG n = 0;
  map->get_LayerCount(&n);
  std::vector<ComPtr<ILayer>> out;
  for (LONG i = 0; i < n; ++i) {
    ComPtr<ILayer> l;
    // Layers that fail or come back null are left out, so a vector index may differ from the map's
    // own index.
    if (SUCCEEDED(map->get_Layer(i, l.put())) && l) out.push_back(l);
  }
  return out;
}

std::wstring LayerName(ILayer* l) {
  Bstr n;
  l->get_Name(&n);
  return n.str();
}

std::wstring Quote(const std::wstring& s) { return L"\"" + s + L"\""; }

// The map's layers become these, top first.
void SetMapLayers(IBasicMap* map, const std::vector<ComPtr<ILayer>>& layers) {
  // Layers are added bottom first, so each AddLayer goes above the ones before it and the vector's
  // first layer ends on top.
  map->ClearLayers();
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) map->AddLayer(it->get());
}

//   add-data FILE [NAME]             a layer for a raster or vector file GDAL opens
//   add-layer NAME [INTERFACE...] [invalid]
//                                    a named layer answering the interfaces
//   remove-layer NAME, move-layer NAME POSITION
//   print layers                     the focus map's layers, then its standalone tables
void AddData(SessionContext& s, const SessionLine& l) {
  std::wstring problem;
  // With no NAME argument an empty string is passed, which makes MakeDataLayer use the file's
  // stem.
  ComPtr<ILayer> layer =
      MakeDataLayer(l.Arg(0, L"a file"), l.args.size() > 1 ? l.args[1] : L"", &problem);
  if (!layer) throw SessionError{problem};
  s.FocusMap()->AddLayer(layer.get());
}

void AddLayer(SessionContext& s, const SessionLine& l) {
  std::wstring name = l.Arg(0, L"a layer name");
  std::vector<IID> answers;
  bool valid = true;
  // "invalid" may stand anywhere after the name. Any other word must name an interface, and one
  // unknown word fails the whole line before any layer is added.
  for (std::size_t k = 1; k < l.args.size(); ++k) {
    if (l.args[k] == L"invalid") {
      valid = false;
      continue;
    }
    IID iid;
    if (!InterfaceByName(l.args[k], &iid)) throw SessionError{L"unknown interface " + l.args[k]};
    answers.push_back(iid);
  }
  s.FocusMap()->AddLayer(MakeNamedLayer(name, answers, valid).get());
}

// Serves both remove-layer and move-layer, chosen by the action word. Only top-level layers are
// searched, unlike LayerByName, and the first with the name is taken.
void RemoveLayer(SessionContext& s, const SessionLine& l) {
  const std::string& a = l.action;
  std::wstring name = l.Arg(0, L"a layer name");
  auto layers = MapLayers(s.FocusMap().get());
  auto it = std::find_if(layers.begin(), layers.end(),
                         [&](const ComPtr<ILayer>& x) { return LayerName(x.get()) == name; });
  if (it == layers.end()) throw SessionError{L"no layer " + Quote(name) + L" in the map"};
  ComPtr<ILayer> layer = *it;
  // The user removes the one layer; the rest of the map stays as it is.
  if (a == "remove-layer") {
    s.FocusMap()->DeleteLayer(layer.get());
    return;
  }
  // The position counts within the list with the layer already taken out, so 1 to size+1 are
  // allowed. For A,B,C, "move-layer A 3" leaves B,C, then inserts at index 2, giving B,C,A with A
  // at the bottom.
  layers.erase(it);
  if (a == "move-layer") {
    long long pos = l.Int(1, L"a position (1 is the top)");
    if (pos < 1 || pos > static_cast<long long>(layers.size()) + 1)
      throw SessionError{L"no position " + l.args[1]};
    layers.insert(layers.begin() + (pos - 1), layer);
  }
  // Only a move gets here, since remove returns early. The whole map is cleared and refilled in
  // the new order.
  SetMapLayers(s.FocusMap().get(), layers);
}

void PrintLayers(SessionContext& s, const SessionLine&) {
  auto layers = MapLayers(s.FocusMap().get());
  if (layers.empty()) s.Print(L"  no layers");
  int i = 0;
  for (auto& layer : layers) {
    VARIANT_BOOL visible = VARIANT_FALSE, valid = VARIANT_FALSE;
    layer->get_Visible(&visible);
    layer->get_Valid(&valid);
    // VARIANT_TRUE is -1, so the plain truth test reads it as shown or valid.
    s.Print(L"  " + std::to_wstring(++i) + L". " + Quote(LayerName(layer.get())) +
          (visible ? L"" : L" hidden") + (valid ? L"" : L" invalid"));
  }
  // the tables shown beside the layers
  LONG tableCount = 0;
  // A map that does not answer IStandaloneTableCollection keeps tableCount at 0 and lists no
  // tables.
  auto tables = velk::QueryAs<IStandaloneTableCollection>(s.FocusMap().get());
  if (tables) tables->get_StandaloneTableCount(&tableCount);
  for (LONG t = 0; t < tableCount; ++t) {
    ComPtr<IStandaloneTable> table;
    tables->get_StandaloneTable(t, table.put());
    velk::Bstr name;
    // A null table is still listed, with an empty quoted name.
    if (table) table->get_Name(&name);
    s.Print(L"  table " + Quote(name.str()));
  }
}

// The first table holds the actions and the second the print targets. move-layer shares
// RemoveLayer, which looks at l.action.
const SessionActions kRegistered({{"add-data", &AddData},
                                  {"add-layer", &AddLayer},
                                  {"remove-layer", &RemoveLayer},
                                  {"move-layer", &RemoveLayer}},
                                 {{"layers", &PrintLayers}});

}  // namespace

// The map's own layers are looked at first, then the members of its groups.
ComPtr<ILayer> LayerByName(IBasicMap* map, const std::wstring& name) {
  // Every top-level name is checked before any group is opened, so a top-level "roads" wins over a
  // "roads" inside a group above it. FindIn checks each top layer's name again, which cannot match
  // at that point.
  LONG count = 0;
  map->get_LayerCount(&count);
  std::vector<ComPtr<ILayer>> top;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<ILayer> layer;
    if (FAILED(map->get_Layer(i, layer.put())) || !layer) continue;
    Bstr n;
    layer->get_Name(&n);
    if (n.str() == name) return layer;
    top.push_back(layer);
  }
  for (const auto& layer : top)
    if (auto found = FindIn(layer.get(), name)) return found;
  // Ends the line when nothing matches, so callers never get null back.
  FailLine(L"no layer \"" + name + L"\" in the map");
}

ComPtr<ILayer> FindLayerNamed(SessionContext& s, const std::wstring& name) {
  return LayerByName(s.FocusMap().get(), name);
}

}  // namespace trevik
