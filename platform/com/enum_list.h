// The enumerator the host hands out over a snapshot of items: Next gives one item at a time and
// S_FALSE, with null (or the end value given) written, once they are all given; Reset starts
// again. Item is an interface (each item handed out with a reference of its own) or a value.
// Below it, the same snapshot behind the standard enumerators of connections and connection
// points.
#pragma once

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/com/object.h"

namespace velk {

template <class Enum, class Item>
class ListEnum : public ComObjectRoot<ListEnum<Enum, Item>, Enum> {
 public:
  static constexpr bool kInterfaces = std::is_base_of_v<IUnknown, Item>;
  // What the list keeps, and what Next writes.
  using Stored = std::conditional_t<kInterfaces, ComPtr<Item>, Item>;
  using Slot = std::conditional_t<kInterfaces, Item*, Item>;

  void Init(std::vector<Stored> items, Slot end = Slot{}) {
    items_ = std::move(items);
    end_ = end;
  }

  HRESULT Next(Slot* out) override {
    if (!out) return E_POINTER;
    if (pos_ >= items_.size()) {
      *out = end_;
      return S_FALSE;
    }
    if constexpr (kInterfaces) {
      return items_[pos_++].CopyTo(out);
    } else {
      *out = items_[pos_++];
      return S_OK;
    }
  }
  HRESULT Reset() override {
    pos_ = 0;
    return S_OK;
  }

 private:
  std::vector<Stored> items_;
  Slot end_{};
  std::size_t pos_ = 0;
};

// A new enumerator over the items; Next writes `end` past the last.
template <class Enum, class Item>
ComPtr<Enum> MakeListEnum(std::vector<typename ListEnum<Enum, Item>::Stored> items,
                          typename ListEnum<Enum, Item>::Slot end = {}) {
  ComObject<ListEnum<Enum, Item>>* e = nullptr;
  Check(ComObject<ListEnum<Enum, Item>>::Create(&e));
  e->Init(std::move(items), end);
  return ComPtr<Enum>::Attach(e);
}

// The enumerator of the standard form over a snapshot (Next of several, Skip, Reset, Clone):
// Item is an interface pointer or a record that holds one as pUnk (CONNECTDATA); each held item
// keeps one reference, and every item handed out carries a new one. Safe across threads.
template <class Item>
IUnknown* HeldUnknown(const Item& item) {
  if constexpr (std::is_pointer_v<Item>)
    return item;
  else
    return item.pUnk;
}

template <class Derived, class Interface, class Item>
class SnapshotEnum : public ComObjectRoot<Derived, Interface> {
 public:
  ~SnapshotEnum() override {
    for (auto& item : items_)
      if (IUnknown* p = HeldUnknown(item)) p->Release();
  }
  void Init(std::vector<Item> items, std::size_t pos) {
    items_ = std::move(items);  // references already added by the caller
    pos_ = pos;
  }

  HRESULT Next(ULONG count, Item* out, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    if (!out) return E_POINTER;
    if (count > 1 && !fetched) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    ULONG n = 0;
    while (n < count && pos_ < items_.size()) {
      Item item = items_[pos_++];
      if (IUnknown* p = HeldUnknown(item)) p->AddRef();
      out[n++] = item;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t left = items_.size() - pos_;
    pos_ += std::min<std::size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    std::lock_guard<std::mutex> lock(mutex_);
    pos_ = 0;
    return S_OK;
  }
  HRESULT Clone(Interface** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::vector<Item> copy;
    std::size_t pos = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      copy = items_;
      pos = pos_;
    }
    for (auto& item : copy)
      if (IUnknown* p = HeldUnknown(item)) p->AddRef();
    ComObject<Derived>* e = nullptr;
    HRESULT hr = ComObject<Derived>::Create(&e);
    if (FAILED(hr)) {
      for (auto& item : copy)
        if (IUnknown* p = HeldUnknown(item)) p->Release();
      return hr;
    }
    e->Init(std::move(copy), pos);
    *out = e;
    return S_OK;
  }

 private:
  std::mutex mutex_;
  std::vector<Item> items_;
  std::size_t pos_ = 0;
};

// A new enumerator of the standard form over items whose references the caller has added (they
// are released when it cannot be made).
template <class E, class I, class Item>
HRESULT MakeSnapshotEnum(std::vector<Item> items, I** out) {
  ComObject<E>* e = nullptr;
  HRESULT hr = ComObject<E>::Create(&e);
  if (FAILED(hr)) {
    for (auto& item : items)
      if (IUnknown* p = HeldUnknown(item)) p->Release();
    return hr;
  }
  e->Init(std::move(items), 0);
  *out = e;
  return S_OK;
}

}  // namespace velk
