/*
 * Builds colour ramps: lists of colours packed as LONG, with red in the low byte, green in the
 * next and blue in the third. An algorithmic ramp interpolates from one colour to another in RGB
 * or HSV over a chosen number of steps; a multi-part ramp rebuilds each of its parts and joins
 * their colours end to end. Colours exist only after CreateRamp succeeds, so get_Color fails
 * before then. RampColour picks a ramp's colour for a value by its place between a low and a high
 * bound.
 */
#include "platform/host/display/color_ramp.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/com/out_param.h"
#include "platform/com/text.h"
#include "platform/host/display/symbol.h"
#include "platform/host/geometry/geometry.h"

namespace velk::host {

namespace {

struct Rgb {
  double r, g, b;
};
// Red is the low byte: 0x0000FF splits into r 255, g 0, b 0.
Rgb Split(LONG c) { return {double(c & 0xFF), double((c >> 8) & 0xFF), double((c >> 16) & 0xFF)}; }
LONG Join(const Rgb& c) {
  // Channels are clamped to 0..255 and rounded, so interpolation never spills into a neighbouring
  // byte.
  auto v = [](double x) { return static_cast<LONG>(std::lround(std::clamp(x, 0.0, 255.0))); };
  return v(c.r) | v(c.g) << 8 | v(c.b) << 16;
}

struct Hsv {
  double h, s, v;
};
// Hue in degrees 0..360, saturation 0..1 and value on the same 0..255 scale as the channels; a
// grey has hue 0 and saturation 0.
Hsv ToHsv(const Rgb& c) {
  const double mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b}), d = mx - mn;
  double h = 0;
  if (d > 0) {
    if (mx == c.r) h = std::fmod((c.g - c.b) / d, 6.0);
    else if (mx == c.g) h = (c.b - c.r) / d + 2;
    else h = (c.r - c.g) / d + 4;
    h *= 60;
    if (h < 0) h += 360;
  }
  return {h, mx > 0 ? d / mx : 0, mx};
}
Rgb FromHsv(const Hsv& c) {
  // Chroma is the coloured part, x the second strongest channel and m the amount added to all
  // three; the 60-degree sector of the hue picks which channel gets which.
  const double chroma = c.v * c.s, x = chroma * (1 - std::fabs(std::fmod(c.h / 60, 2.0) - 1));
  const double m = c.v - chroma;
  Rgb out{0, 0, 0};
  const int sector = static_cast<int>(c.h / 60) % 6;
  switch (sector) {
    case 0: out = {chroma, x, 0}; break;
    case 1: out = {x, chroma, 0}; break;
    case 2: out = {0, chroma, x}; break;
    case 3: out = {0, x, chroma}; break;
    case 4: out = {x, 0, chroma}; break;
    default: out = {chroma, 0, x}; break;
  }
  return {out.r + m, out.g + m, out.b + m};
}

template <class Derived, class... More>
class RampBase : public ComObjectRoot<Derived, IColorRamp, IClone, More...> {
 public:
  using IColorRamp::QueryInterface;
  HRESULT get_Name(BSTR* name) override { return OutText(name, name_); }
  HRESULT put_Name(BSTR name) override {
    name_ = BstrToWstring(name);
    return S_OK;
  }
  HRESULT get_Color(LONG index, LONG* rgb) override {
    if (!rgb) return E_POINTER;
    // No colours until CreateRamp succeeds, which gives E_FAIL; after that an index outside 0 ..
    // size - 1 gives E_INVALIDARG.
    if (colours_.empty()) return E_FAIL;
    if (index < 0 || static_cast<std::size_t>(index) >= colours_.size()) return E_INVALIDARG;
    *rgb = colours_[static_cast<std::size_t>(index)];
    return S_OK;
  }
  HRESULT IsEqual(IClone*, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT Assign(IClone*) override { return E_NOTIMPL; }

 protected:
  std::wstring name_;
  std::vector<LONG> colours_;
};

class AlgorithmicRamp : public RampBase<AlgorithmicRamp, IAlgorithmicColorRamp> {
 public:
  HRESULT get_Size(LONG* size) override {
    return Out(size, size_);
  }
  HRESULT put_Size(LONG size) override {
    if (size < 1) return E_INVALIDARG;
    size_ = size;
    return S_OK;
  }
  HRESULT putref_FromColor(IColor* color) override { return Take(color, &from_); }
  HRESULT putref_ToColor(IColor* color) override { return Take(color, &to_); }
  HRESULT put_Algorithm(LONG algorithm) override {
    algorithm_ = algorithm;
    return S_OK;
  }
  HRESULT CreateRamp(VARIANT_BOOL* ok) override {
    if (!ok) return E_POINTER;
    *ok = VARIANT_FALSE;
    // -1 means a colour was never set; without both ends nothing is made, ok stays false and the
    // previous colours remain.
    if (from_ < 0 || to_ < 0) return S_OK;
    colours_.assign(static_cast<std::size_t>(size_), 0);
    const Rgb a = Split(from_), b = Split(to_);
    const Hsv ha = ToHsv(a), hb = ToHsv(b);
    for (LONG i = 0; i < size_; ++i) {
      // Step i of size_ steps sits at t = i / (size_ - 1), so both ends are hit exactly, and a
      // size of 1 gives only the from colour. Black to white in 3 steps gives 0, 0x808080 (127.5
      // rounds up) and 0xFFFFFF.
      const double t = size_ > 1 ? static_cast<double>(i) / (size_ - 1) : 0;
      if (algorithm_ == kRampAlgorithmHsv) {
        // Hue goes the short way round the circle: from 350 to 10, dh is -340 and becomes +20, so
        // the middle step has hue 0 rather than 180.
        double dh = hb.h - ha.h;
        if (dh > 180) dh -= 360;
        if (dh < -180) dh += 360;
        double h = ha.h + t * dh;
        if (h < 0) h += 360;
        if (h >= 360) h -= 360;
        colours_[static_cast<std::size_t>(i)] =
            Join(FromHsv({h, ha.s + t * (hb.s - ha.s), ha.v + t * (hb.v - ha.v)}));
      } else {
        colours_[static_cast<std::size_t>(i)] =
            Join({a.r + t * (b.r - a.r), a.g + t * (b.g - a.g), a.b + t * (b.b - a.b)});
      }
    }
    *ok = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT Clone(IClone** copy) override {
    if (!copy) return E_POINTER;
    ComObject<AlgorithmicRamp>* c = nullptr;
    HRESULT hr = ComObject<AlgorithmicRamp>::Create(&c);
    if (FAILED(hr)) return hr;
    c->name_ = name_;
    c->colours_ = colours_;
    c->size_ = size_;
    c->from_ = from_;
    c->to_ = to_;
    c->algorithm_ = algorithm_;
    *copy = static_cast<IClone*>(c);
    return S_OK;
  }

 private:
  // Stores the colour's RGB value at the moment of the call, not the colour object.
  static HRESULT Take(IColor* color, LONG* out) {
    if (!color) return E_POINTER;
    return color->get_RGB(out);
  }
  // At least 1, because put_Size refuses smaller sizes.
  LONG size_ = 1;
  LONG from_ = -1, to_ = -1;
  LONG algorithm_ = kRampAlgorithmRgb;
};

class MultiPartRamp : public RampBase<MultiPartRamp, IMultiPartColorRamp> {
 public:
  HRESULT get_Size(LONG* size) override {
    if (!size) return E_POINTER;
    // The size is the sum of the parts' sizes; put_Size checks its argument but stores nothing.
    LONG total = 0;
    for (const auto& p : parts_) {
      LONG n = 0;
      p->get_Size(&n);
      total += n;
    }
    *size = total;
    return S_OK;
  }
  HRESULT put_Size(LONG size) override { return size < 1 ? E_INVALIDARG : S_OK; }
  HRESULT AddRamp(IColorRamp* ramp) override {
    if (!ramp) return E_POINTER;
    parts_.emplace_back(ramp);
    return S_OK;
  }
  HRESULT get_RampCount(LONG* count) override {
    return Out(count, static_cast<LONG>(parts_.size()));
  }
  HRESULT CreateRamp(VARIANT_BOOL* ok) override {
    if (!ok) return E_POINTER;
    *ok = VARIANT_FALSE;
    colours_.clear();
    // Every part is rebuilt in order, and the first that fails clears all colours and leaves ok
    // false; with no parts the list stays empty and ok is false as well.
    for (const auto& p : parts_) {
      VARIANT_BOOL made = VARIANT_FALSE;
      p->CreateRamp(&made);
      if (!made) {
        colours_.clear();
        return S_OK;
      }
      LONG n = 0;
      p->get_Size(&n);
      for (LONG i = 0; i < n; ++i) {
        LONG c = 0;
        p->get_Color(i, &c);
        colours_.push_back(c);
      }
    }
    *ok = ToVariantBool(!colours_.empty());
    return S_OK;
  }
  HRESULT Clone(IClone** copy) override {
    if (!copy) return E_POINTER;
    ComObject<MultiPartRamp>* c = nullptr;
    HRESULT hr = ComObject<MultiPartRamp>::Create(&c);
    if (FAILED(hr)) return hr;
    c->name_ = name_;
    c->colours_ = colours_;
    // Parts are shared with the original, not cloned: both ramps hold the same part objects.
    c->parts_ = parts_;
    *copy = static_cast<IClone*>(c);
    return S_OK;
  }

 private:
  std::vector<ComPtr<IColorRamp>> parts_;
};

}  // namespace

HRESULT CreateAlgorithmicColorRampObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<AlgorithmicRamp>(outer, riid, ppv);
}
HRESULT CreateMultiPartColorRampObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<MultiPartRamp>(outer, riid, ppv);
}

LONG RampColour(IColorRamp* ramp, double value, double low, double high) {
  LONG size = 0;
  // Returns 0 (black) for no ramp, a size that cannot be read or an empty ramp.
  if (!ramp || FAILED(ramp->get_Size(&size)) || size < 1) return 0;
  // t is the value's place between the bounds, clamped to 0..1; equal or reversed bounds give the
  // middle.
  double t = high > low ? (value - low) / (high - low) : 0.5;
  t = std::clamp(t, 0.0, 1.0);
  LONG rgb = 0;
  // The index rounds to the nearest step: with 5 colours, bounds 0 and 100 and value 30, t is 0.3,
  // 0.3 * 4 = 1.2 and the index is 1. A failing get_Color returns 0.
  ramp->get_Color(static_cast<LONG>(std::lround(t * (size - 1))), &rgb);
  return rgb;
}

}  // namespace velk::host
