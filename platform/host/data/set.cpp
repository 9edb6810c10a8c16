/*
 * Keeps an ordered collection of COM object references with a forward cursor. Add appends and
 * allows duplicates, Remove and Find compare by object identity, and Next walks from pos_ until
 * Reset rewinds it.
 */
#include "platform/host/data/set.h"

#include "platform/com/out_param.h"

#include <vector>

namespace velk::host {

namespace {

class SetObject : public ComObjectRoot<SetObject, ISet> {
 public:
  HRESULT Add(IUnknown* item) override {
    if (!item) return E_POINTER;
    items_.emplace_back(item);
    return S_OK;
  }
  HRESULT Remove(IUnknown* item) override {
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (IsSameObject(items_[i].get(), item)) {
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
        // Removing an item before the cursor shifts the later items down by one, so pos_ steps
        // back and still points at the same next item.
        if (i < pos_) --pos_;
        return S_OK;
      }
    // Returns S_FALSE, not an error, when no stored object matches.
    return S_FALSE;
  }
  HRESULT Find(IUnknown* item, VARIANT_BOOL* found) override {
    if (!found) return E_POINTER;
    *found = VARIANT_FALSE;
    for (const auto& i : items_)
      if (IsSameObject(i.get(), item)) *found = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT get_Count(LONG* count) override { return Out(count, static_cast<LONG>(items_.size())); }
  HRESULT Next(IUnknown** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    if (pos_ >= items_.size()) return S_FALSE;
    // Hands out a new reference and advances the cursor; past the end it gives S_FALSE and a null
    // item.
    return items_[pos_++].CopyTo(item);
  }
  HRESULT Reset() override {
    pos_ = 0;
    return S_OK;
  }

 private:
  std::vector<ComPtr<IUnknown>> items_;
  std::size_t pos_ = 0;
};

}  // namespace

HRESULT CreateSetObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<SetObject>(outer, riid, ppv);
}

}  // namespace velk::host
