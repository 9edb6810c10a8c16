/*
 * Implements the colour object and the marker, line, fill and text symbol objects behind the
 * display factories. A colour holds a 24-bit RGB value and a 0..255 transparency. Every symbol
 * keeps its colour as a bare RGB value, not as a colour object. get_Color builds a fresh colour
 * from that value through NewColor, and put_Color copies the RGB back through RgbOf. Changing a
 * returned colour therefore does not change the symbol until it is put again. Marker and line
 * symbols share one size field through SimpleSymbol: the marker reads it as its size, the line as
 * its width.
 */
#include "platform/host/display/symbol_objects.h"

#include <cmath>
#include <string>

#include "platform/com/out_param.h"

namespace velk::host {

namespace {

class ColorObject : public ComObjectRoot<ColorObject, IColor> {
 public:
  HRESULT get_RGB(LONG* rgb) override { return Out(rgb, rgb_); }
  HRESULT put_RGB(LONG rgb) override {
    // Only the low 24 bits are kept, so a higher byte packed in by the caller is dropped; for
    // example 0x7F123456 is stored as 0x123456.
    rgb_ = rgb & 0x00FFFFFF;
    return S_OK;
  }
  HRESULT get_Transparency(LONG* value) override { return Out(value, transparency_); }
  HRESULT put_Transparency(LONG value) override {
    // Transparency outside 0..255 is refused and the old value stays.
    if (value < 0 || value > 255) return E_INVALIDARG;
    transparency_ = value;
    return S_OK;
  }

 private:
  LONG rgb_ = 0;
  LONG transparency_ = 0;
};

// The colour every symbol has.
template <class Derived, class I>
class ColouredSymbol : public ComObjectRoot<Derived, I> {
 public:
  // Each call hands out a new colour object carrying the stored RGB. The symbol keeps no
  // transparency, so the returned colour's transparency is the colour object's default of 0.
  HRESULT get_Color(IColor** color) override {
    if (!color) return E_POINTER;
    *color = NewColor(rgb_).Detach();
    return S_OK;
  }
  HRESULT put_Color(IColor* color) override {
    if (!color) return E_POINTER;
    // Only the RGB is copied from the given colour; RgbOf falls back to the current value, so that
    // value is kept when nothing can be read.
    rgb_ = RgbOf(color, rgb_);
    return S_OK;
  }

 protected:
  LONG rgb_ = 0;
};

// Colour, size or width, style: what every simple symbol keeps.
template <class Derived, class I>
class SimpleSymbol : public ColouredSymbol<Derived, I> {
 public:
  HRESULT get_Style(LONG* style) override { return Out(style, style_); }
  HRESULT put_Style(LONG style) override {
    style_ = style;
    return S_OK;
  }

 protected:
  // Size and width share this check: NaN, infinities and negatives give E_INVALIDARG and leave the
  // value unchanged, while zero is accepted.
  HRESULT SetSize(double v) {
    if (!std::isfinite(v) || v < 0) return E_INVALIDARG;
    size_ = v;
    return S_OK;
  }
  LONG style_ = 0;
  // The default of 1.0 is a line's width; the marker constructor replaces it with 8.
  double size_ = 1.0;
};

class MarkerSymbolObject : public SimpleSymbol<MarkerSymbolObject, IMarkerSymbol> {
 public:
  MarkerSymbolObject() { size_ = 8.0; }
  HRESULT get_Size(double* size) override { return Out(size, size_); }
  HRESULT put_Size(double size) override { return SetSize(size); }
};

class LineSymbolObject : public SimpleSymbol<LineSymbolObject, ILineSymbol> {
 public:
  HRESULT get_Width(double* width) override { return Out(width, size_); }
  HRESULT put_Width(double width) override { return SetSize(width); }
};

class FillSymbolObject : public SimpleSymbol<FillSymbolObject, IFillSymbol> {
 public:
  HRESULT get_Outline(ILineSymbol** outline) override { return outline_.CopyTo(outline); }
  // The given line symbol is held, not copied, so later changes made through it show in this fill.
  HRESULT put_Outline(ILineSymbol* outline) override {
    outline_ = outline;
    return S_OK;
  }

 private:
  ComPtr<ILineSymbol> outline_;
};

class TextSymbolObject : public ColouredSymbol<TextSymbolObject, ITextSymbol> {
 public:
  HRESULT get_Size(double* size) override { return Out(size, size_); }
  HRESULT put_Size(double size) override {
    // Uses the same rule as SetSize, applied to the text symbol's own size field.
    if (!std::isfinite(size) || size < 0) return E_INVALIDARG;
    size_ = size;
    return S_OK;
  }
  HRESULT get_Text(BSTR* text) override { return OutText(text, text_); }
  HRESULT put_Text(BSTR text) override {
    // The length comes from the BSTR itself, so embedded nulls are kept; a null BSTR becomes empty
    // text.
    text_ = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
    return S_OK;
  }
  HRESULT get_HorizontalAlignment(LONG* align) override { return Out(align, horizontal_); }
  HRESULT put_HorizontalAlignment(LONG align) override { return SetAlign(align, horizontal_); }
  HRESULT get_VerticalAlignment(LONG* align) override { return Out(align, vertical_); }
  HRESULT put_VerticalAlignment(LONG align) override { return SetAlign(align, vertical_); }

 private:
  // Only 0, 1 and 2 are accepted; any other value is refused and leaves the target alignment
  // untouched.
  static HRESULT SetAlign(LONG v, LONG& to) {
    if (v < 0 || v > 2) return E_INVALIDARG;
    to = v;
    return S_OK;
  }
  double size_ = 10.0;
  std::wstring text_;
  LONG horizontal_ = kTextAlignLeft;
  LONG vertical_ = kTextAlignBaseline;
};

}  // namespace

HRESULT CreateColorObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<ColorObject>(outer, riid, ppv);
}
HRESULT CreateMarkerSymbolObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<MarkerSymbolObject>(outer, riid, ppv);
}
HRESULT CreateLineSymbolObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<LineSymbolObject>(outer, riid, ppv);
}
HRESULT CreateFillSymbolObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<FillSymbolObject>(outer, riid, ppv);
}

HRESULT CreateTextSymbolObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<TextSymbolObject>(outer, riid, ppv);
}

// Used by get_Color. put_RGB masks the value to 24 bits, and the new colour keeps its default
// transparency.
ComPtr<IColor> NewColor(LONG rgb) {
  auto c = MakeObjectPtr<ColorObject, IColor>();
  c->put_RGB(rgb);
  return c;
}

// With a null colour the fallback is returned unchanged.
LONG RgbOf(IColor* color, LONG fallback) {
  LONG v = fallback;
  if (color) color->get_RGB(&v);
  return v;
}

}  // namespace velk::host
