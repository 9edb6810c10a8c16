// The catalog layer frame: stream strings and fields, versions, the shared IPersistStream
// answers, the aggregating QueryInterface, the empty connection points, the wireframe setting,
// new GUID texts and the class identity, through a small layer class.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "interfaces/catalog_layer_ids.h"
#include "interfaces/lumeris_ids.h"
#include "lumeris/class_identity.h"
#include "lumeris/layer_stream.h"
#include "lumeris/new_guid_string.h"
#include "platform/com/text.h"
#include "platform/registry/activation.h"
#include "tests/fixtures/temp_root.h"
#include "tests/lumeris/test_zel_layer.h"
#include "tests/fixtures/memory_stream.h"

// Declared with C linkage so the test can call the module's registration entry point itself. The
// ClassIdentity test calls it after making a TempRoot, and only then can a ProgID be looked up.
extern "C" HRESULT velkDllRegisterServer();

namespace velk::test {
namespace {

using namespace lumeris;

// ---- stream strings ----

TEST(LayerStreamString, BytesOfASavedString) {
  // Each row pairs a text with the exact bytes WriteStreamString must emit. There is a 4-byte
  // little-endian count of the bytes that follow, then the UTF-16LE text and a two-byte zero
  // terminator. For "AB" the count is 2 units × 2 + 2 = 6, so the record is 4 + 6 = 10 bytes. A
  // null BSTR is a zero count with nothing after it.
  struct Case {
    const char* what;
    const wchar_t* text;  // null: a null BSTR
    std::string bytes;
  };
  // The empty string still carries its terminator, giving a count of 2 and a 6-byte record. This
  // is what keeps it apart from the null row's count of 0.
  const Case kCases[] = {
      {"null", nullptr, std::string("\0\0\0\0", 4)},
      {"empty", L"", std::string("\x02\0\0\0\0\0", 6)},
      {"ASCII", L"AB", std::string("\x06\0\0\0A\0B\0\0\0", 10)},
      {"Latin and euro", L"\u00E9\u20AC", std::string("\x06\0\0\0\xE9\0\xAC\x20\0\0", 10)},
      {"beyond the basic plane", L"\U0001F600", std::string("\x06\0\0\0\x3D\xD8\x00\xDE\0\0", 10)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A null text pointer builds a default Bstr, so the null row reaches the writer as a null BSTR
    // rather than as an empty one.
    Bstr text = c.text ? Bstr(c.text) : Bstr();
    ComPtr<IStream> s = MemoryStream();
    ASSERT_EQ(WriteStreamString(s.get(), text), S_OK);
    EXPECT_EQ(Contents(s.get()), c.bytes);

    Rewind(s.get());
    Bstr back;
    ASSERT_EQ(ReadStreamString(s.get(), &back), S_OK);
    EXPECT_EQ(back.is_null(), text.is_null());
    EXPECT_EQ(back.str(), text.str());
    EXPECT_EQ(Position(s.get()), c.bytes.size());
  }
}

// kMaxStreamStringBytes bounds the count, which includes the two-byte terminator. (limit − 2) / 2
// wide characters is therefore the longest text whose count still fits.
TEST(LayerStreamString, LongestStringRoundTripsAndALongerOneIsNotWritten) {
  std::wstring longest((kMaxStreamStringBytes - 2) / 2, L'x');
  ComPtr<IStream> s = MemoryStream();
  ASSERT_EQ(WriteStreamString(s.get(), Bstr(longest)), S_OK);
  Rewind(s.get());
  Bstr back;
  ASSERT_EQ(ReadStreamString(s.get(), &back), S_OK);
  EXPECT_EQ(back.str(), longest);

  // One character more could never be read back: refused before anything is written.
  ComPtr<IStream> t = MemoryStream();
  EXPECT_EQ(WriteStreamString(t.get(), Bstr(longest + L"x")), E_INVALIDARG);
  EXPECT_TRUE(Contents(t.get()).empty());
}

TEST(LayerStreamString, BadCountsAndShortStreamsAreRefusedAndRewound) {
  // Each row's bytes follow a 3-byte "pre" prefix that the stream is seeked past. Expecting
  // position 3 afterwards proves that a failed read rewinds to where the count began, not to the
  // stream's start.
  struct Case {
    const char* what;
    std::string bytes;  // after a 3-byte prefix the reader skips
    HRESULT hr;
  };
  // Short or malformed records (a missing or partial count, odd counts, missing or non-zero
  // terminator, text cut short) give E_FAIL. Counts above the limit give E_ACCESSDENIED even when
  // bytes follow. The 0x100000 row yields E_FAIL, so that count is within the limit and fails only
  // because the data ends.
  const Case kCases[] = {
      {"no count", "", E_FAIL},
      {"half a count", std::string("\x02\0", 2), E_FAIL},
      {"count 1", U32(1) + std::string("\0\0", 2), E_FAIL},
      {"odd count", U32(3) + std::string("A\0\0", 3), E_FAIL},
      {"count beyond the limit", U32(kMaxStreamStringBytes + 2) + std::string(8, '\0'),
       E_ACCESSDENIED},
      {"count of all ones", U32(0xFFFFFFFFu), E_ACCESSDENIED},
      {"text cut short", U32(6) + std::string("A\0B", 3), E_FAIL},
      {"terminator missing", U32(6) + std::string("A\0B\0", 4), E_FAIL},
      {"count larger than the text", U32(0x100000) + std::string("A\0\0\0", 4), E_FAIL},
      {"terminator not zero", U32(6) + std::string("A\0B\0C\0", 6), E_FAIL},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ComPtr<IStream> s = MemoryStream("pre" + c.bytes);
    ASSERT_EQ(s->Seek(LARGE_INTEGER{3}, STREAM_SEEK_SET, nullptr), S_OK);
    // The test frees the original string itself through keep. The reader is therefore expected
    // only to overwrite *out with null on failure and leave the old BSTR to the caller.
    BSTR out = SysAllocString(L"stale");
    BSTR keep = out;
    EXPECT_EQ(ReadStreamString(s.get(), &out), c.hr);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(Position(s.get()), 3u) << "back where the count began";
    SysFreeString(keep);
  }
}

// The expected bytes are little-endian. -2 as a LONG is FE FF FF FF, and 9201 = 0x23F1 is F1 23 00
// 00. Each VARIANT_BOOL takes two bytes: FF FF for VARIANT_TRUE and 00 00 for VARIANT_FALSE, 12
// bytes in all.
TEST(LayerStreamFields, NumbersAndBooleansAreLittleEndianAndShortReadsFail) {
  ComPtr<IStream> s = MemoryStream();
  ASSERT_EQ(WriteStreamLong(s.get(), -2), S_OK);
  ASSERT_EQ(WriteStreamULong(s.get(), 9201), S_OK);
  ASSERT_EQ(WriteStreamBool(s.get(), VARIANT_TRUE), S_OK);
  ASSERT_EQ(WriteStreamBool(s.get(), VARIANT_FALSE), S_OK);
  EXPECT_EQ(Contents(s.get()), std::string("\xFE\xFF\xFF\xFF\xF1\x23\0\0\xFF\xFF\0\0", 12));

  Rewind(s.get());
  LONG l = 0;
  ULONG u = 0;
  // b2 starts at 1, which is neither boolean value, so the test sees that reading VARIANT_FALSE
  // really writes it.
  VARIANT_BOOL b1 = 0, b2 = 1;
  EXPECT_EQ(ReadStreamLong(s.get(), &l), S_OK);
  EXPECT_EQ(ReadStreamULong(s.get(), &u), S_OK);
  EXPECT_EQ(ReadStreamBool(s.get(), &b1), S_OK);
  EXPECT_EQ(ReadStreamBool(s.get(), &b2), S_OK);
  EXPECT_EQ(l, -2);
  EXPECT_EQ(u, 9201u);
  EXPECT_EQ(b1, VARIANT_TRUE);
  EXPECT_EQ(b2, VARIANT_FALSE);

  // Three bytes are one short of a LONG. The read must fail with E_FAIL and keep the caller's 77.
  ComPtr<IStream> shortStream = MemoryStream(std::string("\x01\x02\x03", 3));
  l = 77;
  EXPECT_EQ(ReadStreamLong(shortStream.get(), &l), E_FAIL);
  EXPECT_EQ(l, 77) << "untouched on failure";
}

// Any stored version from 0 up to the current 9201 is accepted. Larger values are refused, and so
// are 0x80000000 and 0xFFFFFFFF, which are negative once read as LONG. On refusal v keeps its -5.
TEST(LayerStreamVersion, NewerAndNegativeVersionsAreRefused) {
  struct Case {
    std::uint32_t stored;
    HRESULT hr;
  };
  const Case kCases[] = {{9201, S_OK},   {9000, S_OK},          {0, S_OK},
                         {9202, E_FAIL}, {0x80000000u, E_FAIL}, {0xFFFFFFFFu, E_FAIL}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.stored);
    ComPtr<IStream> s = MemoryStream(U32(c.stored));
    LONG v = -5;
    EXPECT_EQ(ReadStreamVersion(s.get(), 9201, &v), c.hr);
    EXPECT_EQ(v, SUCCEEDED(c.hr) ? static_cast<LONG>(c.stored) : -5);
  }
  LONG v = 0;
  EXPECT_EQ(ReadStreamVersion(nullptr, 9201, &v), E_POINTER);
  // A one-byte stream is too short for the 4-byte version field.
  EXPECT_EQ(ReadStreamVersion(MemoryStream("\x01").get(), 9201, &v), E_FAIL);
  EXPECT_EQ(WriteStreamVersion(nullptr, 9201), E_POINTER);
}

// ---- the frame through a test layer ----

class LayerFrame : public ::testing::Test {
 protected:
  // Each test registers the TestInner class in-process, so creating a TestZelLayer can build its
  // aggregated inner object. The cookie is kept so TearDown can revoke the registration.
  void SetUp() override {
    cookie_ = RegisterProcessClass(CLSID_TestInner, &CreateInstance<TestInner>);
  }
  void TearDown() override {
    if (cookie_) RevokeProcessClass(cookie_);
  }
  // Zeroing cookie_ stops TearDown from revoking the same registration a second time.
  void RevokeInner() {
    RevokeProcessClass(cookie_);
    cookie_ = 0;
  }

  // Attach adopts the reference Create handed out, so the ComPtr releases the layer exactly once.
  static ComPtr<ComObject<TestZelLayer>> NewLayer() {
    ComObject<TestZelLayer>* p = nullptr;
    EXPECT_EQ(ComObject<TestZelLayer>::Create(&p), S_OK);
    return ComPtr<ComObject<TestZelLayer>>::Attach(p);
  }
  static void Fill(TestZelLayer& l) {
    l.flag_ = VARIANT_FALSE;
    l.wireframeDisplay_ = velkWireframeDisplaySelected;
    l.name_ = Bstr(L"Karten \u00FC\u00DFer");
    l.layerId_ = Bstr(L"6F1C2D3E-0000-4000-8000-0123456789AB");
  }
  static void ExpectSame(const TestZelLayer& a, const TestZelLayer& b) {
    EXPECT_EQ(a.flag_, b.flag_);
    EXPECT_EQ(a.wireframeDisplay_, b.wireframeDisplay_);
    EXPECT_EQ(a.name_, b.name_);
    EXPECT_EQ(a.layerId_, b.layerId_);
  }

  DWORD cookie_ = 0;
};

// The saved layout starts with the 4-byte version 9201, then the flag as a 2-byte VARIANT_BOOL,
// then the wireframe mode as 4 bytes (Selected is 1). The strings follow from offset 10. Load must
// end at the last byte it was given.
TEST_F(LayerFrame, RoundTripThroughAMemoryStream) {
  auto saved = NewLayer();
  Fill(*saved);
  ComPtr<IStream> s = MemoryStream();
  ASSERT_EQ(saved->Save(s.get(), TRUE), S_OK);
  std::string bytes = Contents(s.get());
  EXPECT_EQ(bytes.substr(0, 4), U32(9201)) << "leading version";
  EXPECT_EQ(bytes.substr(4, 2), std::string("\0\0", 2)) << "flag as VARIANT_BOOL";
  EXPECT_EQ(bytes.substr(6, 4), U32(1)) << "wireframe mode";

  Rewind(s.get());
  auto loaded = NewLayer();
  ASSERT_EQ(loaded->Load(s.get()), S_OK);
  ExpectSame(*loaded, *saved);
  EXPECT_EQ(Position(s.get()), bytes.size());
}

// Commit runs inside the block, and out is released when the block closes, before the same path is
// opened for reading. The null name must come back as null, not as empty.
TEST_F(LayerFrame, RoundTripThroughAFileStream) {
  TempRoot root;
  std::wstring path = FromUtf8(root.path() + "/layer.bin");
  auto saved = NewLayer();
  Fill(*saved);
  saved->name_ = Bstr();  // a null name stays null
  {
    ComPtr<IStream> out;
    ASSERT_EQ(CreateFileStream(path, STGM_WRITE | STGM_CREATE, out.put()), S_OK);
    ASSERT_EQ(saved->Save(out.get(), TRUE), S_OK);
    ASSERT_EQ(out->Commit(STGC_DEFAULT), S_OK);
  }
  ComPtr<IStream> in;
  ASSERT_EQ(CreateFileStream(path, STGM_READ, in.put()), S_OK);
  auto loaded = NewLayer();
  ASSERT_EQ(loaded->Load(in.get()), S_OK);
  ExpectSame(*loaded, *saved);
  EXPECT_TRUE(loaded->name_.is_null());
}

// body is the saved record without its 4-byte version. The 9200 stream gets only body's first 6
// bytes, the flag (2) and the wireframe mode (4). Those two are loaded, while the name and id
// added with 9201 keep the new layer's own values.
TEST_F(LayerFrame, VersionsDecideWhatIsReadAndANewerOneIsRefused) {
  auto saved = NewLayer();
  Fill(*saved);
  ComPtr<IStream> s = MemoryStream();
  ASSERT_EQ(saved->Save(s.get(), TRUE), S_OK);
  std::string body = Contents(s.get()).substr(4);

  // An older stream without the fields of 9201: the layer keeps its own name and id.
  auto old = NewLayer();
  Bstr ownId = old->layerId_;
  ComPtr<IStream> s9200 = MemoryStream(U32(9200) + body.substr(0, 6));
  ASSERT_EQ(old->Load(s9200.get()), S_OK);
  EXPECT_EQ(old->flag_, VARIANT_FALSE);
  EXPECT_EQ(old->wireframeDisplay_, velkWireframeDisplaySelected);
  EXPECT_EQ(old->layerId_, ownId);
  EXPECT_TRUE(old->name_.is_null());

  // A newer version or one that is negative as a LONG fails. It leaves every field at its default
  // and rewinds the stream to 0.
  for (std::uint32_t version : {9202u, 0x80000000u}) {
    SCOPED_TRACE(version);
    auto layer = NewLayer();
    Bstr id = layer->layerId_;
    ComPtr<IStream> newer = MemoryStream(U32(version) + body);
    EXPECT_EQ(layer->Load(newer.get()), E_FAIL);
    EXPECT_EQ(layer->flag_, VARIANT_TRUE);
    EXPECT_EQ(layer->wireframeDisplay_, velkWireframeDisplayAll);
    EXPECT_EQ(layer->layerId_, id);
    EXPECT_EQ(Position(newer.get()), 0u);
  }
}

// Each prefix from 0 to size − 1 bytes must fail and rewind to 0. The same layer object is reused
// for all of them, so unchanged() also shows that no earlier failed Load left a field
// half-assigned.
TEST_F(LayerFrame, TruncatedOrCorruptStreamsLeaveTheLayerAsItWas) {
  auto saved = NewLayer();
  Fill(*saved);
  ComPtr<IStream> s = MemoryStream();
  ASSERT_EQ(saved->Save(s.get(), TRUE), S_OK);
  const std::string full = Contents(s.get());

  auto layer = NewLayer();
  const Bstr id = layer->layerId_;
  auto unchanged = [&] {
    EXPECT_EQ(layer->flag_, VARIANT_TRUE);
    EXPECT_EQ(layer->wireframeDisplay_, velkWireframeDisplayAll);
    EXPECT_TRUE(layer->name_.is_null());
    EXPECT_EQ(layer->layerId_, id);
  };
  // Every cut of the stream short of its end.
  for (std::size_t n = 0; n < full.size(); ++n) {
    SCOPED_TRACE(n);
    ComPtr<IStream> cut = MemoryStream(full.substr(0, n));
    EXPECT_TRUE(FAILED(layer->Load(cut.get())));
    unchanged();
    EXPECT_EQ(Position(cut.get()), 0u);
  }
  // A corrupt name count: refused, not trusted.
  std::string corrupt = full;
  // Bytes 10 to 13 are the name's count (4 version + 2 flag + 4 wireframe). 0x7FFFFFF0 exceeds the
  // string limit, so ReadStreamString's E_ACCESSDENIED is passed back by Load.
  corrupt.replace(10, 4, U32(0x7FFFFFF0u));
  ComPtr<IStream> c = MemoryStream(corrupt);
  EXPECT_EQ(layer->Load(c.get()), E_ACCESSDENIED);
  unchanged();
  EXPECT_EQ(layer->Load(nullptr), E_POINTER);
}

TEST_F(LayerFrame, PersistAnswers) {
  auto layer = NewLayer();
  ComPtr<IPersistStream> ps;
  ASSERT_EQ(layer->QueryInterface(ps.put()), S_OK);
  ULARGE_INTEGER size{};
  EXPECT_EQ(ps->GetSizeMax(nullptr), E_POINTER);
  EXPECT_EQ(ps->GetSizeMax(&size), E_NOTIMPL);
  CLSID clsid{};
  EXPECT_EQ(ps->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_TestZelLayer);

  ComPtr<IPersist> persist;
  ASSERT_EQ(layer->QueryInterface(persist.put()), S_OK);
  EXPECT_EQ(static_cast<IUnknown*>(persist.get()),
            static_cast<IUnknown*>(static_cast<IPersist*>(ps.get())));
}

// The object's IUnknown identity is the pointer reached through its IZelLayer base.
TEST_F(LayerFrame, QueryInterfaceAnswersOwnThenInnerAndRefusesListedOnes) {
  auto layer = NewLayer();
  ComPtr<IUnknown> self;
  ASSERT_EQ(layer->QueryInterface(self.put()), S_OK);
  EXPECT_EQ(self.get(), static_cast<IUnknown*>(static_cast<IZelLayer*>(layer.get())));

  // Only the inner object has ILayer: its answer, which speaks for the outer object.
  ComPtr<ILayer> asLayer;
  ASSERT_EQ(layer->QueryInterface(asLayer.put()), S_OK);
  Bstr name;
  EXPECT_EQ(asLayer->get_Name(&name), S_OK);
  EXPECT_EQ(name.str(), L"inner");
  EXPECT_TRUE(IsSameObject(asLayer.get(), self.get()));
  ComPtr<IWireframeDisplayProps> back;
  EXPECT_EQ(asLayer->QueryInterface(back.put()), S_OK) << "the inner object delegates back";

  // The inner object answers IFeatureSelection, but the class refuses it.
  ComPtr<IUnknown> inner(layer->InnerUnknown());
  EXPECT_TRUE(inner.As<IFeatureSelection>());
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(layer->QueryInterface(IidOf<IFeatureSelection>(), &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(layer->QueryInterface(IidOf<IZelDatasets>(), &p), E_NOINTERFACE) << "neither has it";
}

// With TestInner revoked, creating the layer must fail with exactly the HRESULT a direct
// CoCreateInstance of the inner class gives, and must return no object.
TEST_F(LayerFrame, CreationFailsWithTheInnerObjectsFailure) {
  RevokeInner();
  IUnknown* direct = nullptr;
  HRESULT expected = CoCreateInstance(CLSID_TestInner, nullptr, CLSCTX_ALL, IidOf<IUnknown>(),
                                      reinterpret_cast<void**>(&direct));
  ASSERT_TRUE(FAILED(expected));
  ComObject<TestZelLayer>* p = nullptr;
  EXPECT_EQ(ComObject<TestZelLayer>::Create(&p), expected);
  EXPECT_EQ(p, nullptr);
}

// The container has no connection points. FindConnectionPoint returns CONNECT_E_NOCONNECTION and
// clears cp, which is preset to 1. The enumerator's first Next gives S_FALSE with fetched set to 0
// (preset 9).
TEST_F(LayerFrame, EmptyConnectionPointsAndTheWireframeSetting) {
  auto layer = NewLayer();
  ComPtr<IConnectionPointContainer> cpc;
  ASSERT_EQ(layer->QueryInterface(cpc.put()), S_OK);
  IConnectionPoint* cp = reinterpret_cast<IConnectionPoint*>(1);
  EXPECT_EQ(cpc->FindConnectionPoint(IidOf<IWireframeDisplayProps>(), &cp), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(cp, nullptr);
  EXPECT_EQ(cpc->FindConnectionPoint(IidOf<IUnknown>(), nullptr), E_POINTER);
  ComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(cpc->EnumConnectionPoints(points.put()), S_OK);
  ULONG fetched = 9;
  EXPECT_EQ(points->Next(1, &cp, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);

  // A new layer reports All. put_DisplayWireframe stores 7, which lies outside the named values,
  // unchanged and with S_OK, so no range check is made.
  ComPtr<IWireframeDisplayProps> w;
  ASSERT_EQ(layer->QueryInterface(w.put()), S_OK);
  velkZelWireframeDisplayEnum mode{};
  ASSERT_EQ(w->get_DisplayWireframe(&mode), S_OK);
  EXPECT_EQ(mode, velkWireframeDisplayAll);
  EXPECT_EQ(w->put_DisplayWireframe(static_cast<velkZelWireframeDisplayEnum>(7)), S_OK);
  ASSERT_EQ(w->get_DisplayWireframe(&mode), S_OK);
  EXPECT_EQ(mode, 7);
  EXPECT_EQ(w->get_DisplayWireframe(nullptr), E_POINTER);
}

// The interface identifiers the layer headers declare must equal the identifier constants in ids.
TEST(LayerInterfaces, IdentifiersAgreeWithThoseCorvaneAsksFor) {
  EXPECT_EQ(IidOf<IZelDtedLayer>(), ids::IID_IZelDtedLayer);
  EXPECT_EQ(IidOf<IZelVectorLayer>(), ids::IID_IZelVectorLayer);
  EXPECT_EQ(IidOf<IZelRasterLayer>(), ids::IID_IZelRasterLayer);
}

// NewGuidString returns a BSTR the caller owns, adopted here by Attach. The expected form is 36
// characters of upper-case hex in 8-4-4-4-12 groups with no braces. Two calls must give different
// texts.
TEST(NewGuidString, ThirtySixUpperCaseDigitsInFiveGroupsAndFreshEachTime) {
  Bstr a = Bstr::Attach(NewGuidString());
  Bstr b = Bstr::Attach(NewGuidString());
  const std::wregex form(L"[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
  EXPECT_TRUE(std::regex_match(a.str(), form)) << ToUtf8(a.str());
  EXPECT_TRUE(std::regex_match(b.str(), form)) << ToUtf8(b.str());
  EXPECT_NE(a.str(), b.str());
}

// ClassIdentityClsid copies the given CLSID out. Before registration the ProgID lookup fails and
// clears the stale output without freeing it. After velkDllRegisterServer it returns the versioned
// ".1" ProgID.
TEST(ClassIdentity, ClassIdentifierAndRegisteredVersionedProgId) {
  GUID g{};
  EXPECT_EQ(ClassIdentityClsid(ids::CLSID_ZelDtedLayer, nullptr), E_POINTER);
  EXPECT_EQ(ClassIdentityClsid(ids::CLSID_ZelDtedLayer, &g), S_OK);
  EXPECT_EQ(g, ids::CLSID_ZelDtedLayer);
  EXPECT_EQ(ClassIdentityProgId(ids::CLSID_ZelDtedLayer, nullptr), E_POINTER);

  TempRoot root;
  BSTR progId = SysAllocString(L"stale");
  BSTR stale = progId;
  EXPECT_TRUE(FAILED(ClassIdentityProgId(ids::CLSID_ZelDtedLayer, &progId)))
      << "not registered yet";
  EXPECT_EQ(progId, nullptr);
  SysFreeString(stale);

  ASSERT_EQ(velkDllRegisterServer(), S_OK);
  Bstr text;
  ASSERT_EQ(ClassIdentityProgId(ids::CLSID_ZelDtedLayer, &text), S_OK);
  EXPECT_EQ(text.str(), L"velkDrevane.ZelDtedLayer.1");
}

}  // namespace
}  // namespace velk::test
