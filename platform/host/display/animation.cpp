/*
 * Keeps the host's animation objects: tracks that own an ordered list of keyframes, each keyframe
 * holding a name, a range and one double per camera property, and a list of tracks looked up by
 * position or by name. A track must get its animation type before it will make keyframes. The
 * track list takes a track only when it has a non-empty name that no other track in the list has,
 * so Find can stop at the first match. The animation controls are one object shared by the whole
 * process.
 */
#include "platform/host/display/animation.h"

#include <array>
#include <string>

#include "platform/com/out_param.h"
#include "platform/host/display/refresh_counter.h"

namespace velk::host {
namespace {

// Camera properties are indices into a keyframe's value array, so only 0 to kCameraPropertyCount -
// 1 are accepted; every property read and write and SetAnimatedProperties check with this.
bool ValidProperty(LONG p) { return p >= 0 && p < kCameraPropertyCount; }

class Keyframe : public ComObjectRoot<Keyframe, IAnimationKeyframe> {
 public:
  HRESULT get_Name(BSTR* name) override { return OutText(name, name_); }
  HRESULT put_Name(BSTR name) override {
    name_ = BstrToWstring(name);
    return S_OK;
  }
  HRESULT SetRange(LONG first, LONG last) override {
    first_ = first;
    last_ = last;
    return S_OK;
  }
  HRESULT GetRange(LONG* first, LONG* last) override {
    if (!first || !last) return E_POINTER;
    *first = first_;
    *last = last_;
    return S_OK;
  }
  HRESULT get_PropertyValue(LONG p, double* value) override {
    if (!value) return E_POINTER;
    if (!ValidProperty(p)) return E_INVALIDARG;
    *value = values_[static_cast<std::size_t>(p)];
    return S_OK;
  }
  HRESULT put_PropertyValue(LONG p, double value) override {
    if (!ValidProperty(p)) return E_INVALIDARG;
    values_[static_cast<std::size_t>(p)] = value;
    return S_OK;
  }

 private:
  std::wstring name_;
  LONG first_ = 0;
  LONG last_ = 0;
  // One value per camera property, each 0 until set.
  std::array<double, kCameraPropertyCount> values_{};
};

class Track : public ComObjectRoot<Track, IAnimationTrack> {
 public:
  HRESULT get_Name(BSTR* name) override { return OutText(name, name_); }
  HRESULT put_Name(BSTR name) override {
    name_ = BstrToWstring(name);
    return S_OK;
  }
  HRESULT get_AnimationType(LONG* type) override { return Out(type, type_); }
  HRESULT put_AnimationType(LONG type) override {
    // Only the globe-camera type passes; a track that already has keyframes also refuses a type
    // different from its own.
    if (type != kAnimationTypeGlobeCamera) return E_INVALIDARG;
    if (!keyframes_.empty() && type != type_) return E_FAIL;
    type_ = type;
    return S_OK;
  }
  HRESULT CreateKeyframe(LONG position, IAnimationKeyframe** keyframe) override {
    if (!keyframe) return E_POINTER;
    *keyframe = nullptr;
    // type_ stays 0 until put_AnimationType succeeds, so a track makes no keyframes before it has
    // its type.
    if (type_ == 0) return E_FAIL;
    ComPtr<IAnimationKeyframe> k;
    HRESULT hr = MakeObject<Keyframe, IAnimationKeyframe>(k.put());
    if (FAILED(hr)) return hr;
    // A negative or too large position appends; otherwise the keyframe goes before the one now at
    // that index. With 3 keyframes, position 1 makes the new one index 1 and shifts the others up,
    // while 3 or -1 puts it at index 3.
    auto at = position < 0 || static_cast<std::size_t>(position) >= keyframes_.size()
                  ? keyframes_.end()
                  : keyframes_.begin() + position;
    keyframes_.insert(at, k);
    *keyframe = k.Detach();
    return S_OK;
  }
  HRESULT get_KeyframeCount(LONG* count) override {
    return Out(count, static_cast<LONG>(keyframes_.size()));
  }
  HRESULT get_Keyframe(LONG index, IAnimationKeyframe** keyframe) override {
    if (!keyframe) return E_POINTER;
    *keyframe = nullptr;
    if (index < 0 || static_cast<std::size_t>(index) >= keyframes_.size()) return E_INVALIDARG;
    return keyframes_[static_cast<std::size_t>(index)].CopyTo(keyframe);
  }
  HRESULT SetAnimatedProperties(LONG count, const LONG* properties) override {
    // A negative count, or a positive one with no array, returns E_POINTER; a count of 0 empties
    // the list.
    if (count < 0 || (count > 0 && !properties)) return E_POINTER;
    // Every property is checked on a copy first, so one invalid entry leaves the previous list in
    // place.
    std::vector<LONG> list(properties, properties + count);
    for (LONG p : list)
      if (!ValidProperty(p)) return E_INVALIDARG;
    animated_ = std::move(list);
    return S_OK;
  }
  HRESULT GetAnimatedProperties(std::vector<LONG>* properties) override {
    return Out(properties, animated_);
  }
  HRESULT putref_AttachedObject(IUnknown* object) override {
    attached_ = object;
    return S_OK;
  }
  HRESULT get_AttachedObject(IUnknown** object) override { return attached_.CopyTo(object); }
  HRESULT get_Enabled(VARIANT_BOOL* enabled) override { return Out(enabled, enabled_); }
  HRESULT put_Enabled(VARIANT_BOOL enabled) override {
    enabled_ = ToVariantBool(enabled);
    return S_OK;
  }

 private:
  std::wstring name_;
  LONG type_ = 0;
  std::vector<ComPtr<IAnimationKeyframe>> keyframes_;
  std::vector<LONG> animated_;
  ComPtr<IUnknown> attached_;
  VARIANT_BOOL enabled_ = VARIANT_FALSE;
};

// Empty for a null track; all name comparisons of the track list go through this.
std::wstring NameOf(IAnimationTrack* track) {
  Bstr name;
  if (track) track->get_Name(&name);
  return name.str();
}

}  // namespace

namespace {

class AnimationControls : public RefreshCounter<AnimationControls, IAnimationControls> {};

}  // namespace

HRESULT CreateAnimationControlsObject(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Aggregation is refused.
  if (outer) return CLASS_E_NOAGGREGATION;
  // One for the process: kept until the process ends.
  static IAnimationControls* controls =
      MakeObjectPtr<AnimationControls, IAnimationControls>().Detach();
  // Every call asks the same object for the caller's interface, so all callers share one set of
  // animation controls.
  return controls->QueryInterface(riid, ppv);
}

HRESULT CreateAnimationTrackObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<Track>(outer, riid, ppv);
}

HRESULT AnimationTrackList::Count(LONG* count) const {
  return Out(count, static_cast<LONG>(tracks_.size()));
}

HRESULT AnimationTrackList::At(LONG index, IAnimationTrack** track) const {
  if (!track) return E_POINTER;
  *track = nullptr;
  // E_INVALIDARG outside 0 .. count - 1, with the out pointer left null.
  if (index < 0 || static_cast<std::size_t>(index) >= tracks_.size()) return E_INVALIDARG;
  return tracks_[static_cast<std::size_t>(index)].CopyTo(track);
}

HRESULT AnimationTrackList::Find(BSTR name, IAnimationTrack** track) const {
  if (!track) return E_POINTER;
  *track = nullptr;
  // Names match exactly, case included; no match gives S_FALSE with a null track.
  const std::wstring wanted = BstrToWstring(name);
  for (const auto& t : tracks_)
    if (NameOf(t.get()) == wanted) return t.CopyTo(track);
  return S_FALSE;
}

HRESULT AnimationTrackList::Add(IAnimationTrack* track) {
  if (!track) return E_POINTER;
  const std::wstring name = NameOf(track);
  // An empty name is refused, and so is a second reference to a track already held or a track
  // whose name another one has; this keeps names unique for Find.
  if (name.empty()) return E_INVALIDARG;
  for (const auto& t : tracks_)
    if (IsSameObject(t.get(), track) || NameOf(t.get()) == name) return E_INVALIDARG;
  tracks_.emplace_back(track);
  return S_OK;
}

// Tracks are matched by object identity, not by name; only the first match is removed, and a track
// not held gives S_FALSE.
HRESULT AnimationTrackList::Remove(IAnimationTrack* track) {
  for (auto it = tracks_.begin(); it != tracks_.end(); ++it)
    if (IsSameObject(it->get(), track)) {
      tracks_.erase(it);
      return S_OK;
    }
  return S_FALSE;
}

}  // namespace velk::host
