// Finding the extension object and the host's analysis extensions, and the extension events
// reaching a connected handler.
#include "corvane/framework/host_queries/extension_lookup.h"

#include <gtest/gtest.h>

#include <vector>

#include "corvane/framework/host_queries/zel_extension_event_handler.h"
#include "platform/host/shell/host_extension.h"
#include "platform/host/shell/status_bar.h"
#include "platform/registry/activation.h"
#include "tests/fixtures/fixed_layer.h"
#include "tests/fixtures/host_session_fixture.h"

namespace velk::corvane {
namespace {

using test::HostSessionFixture;

// A manager of our own making, answered by creation through the extension manager's class.
class OwnManager {
 public:
  // Makes the manager current and registers its class in the process, so lookups that create a
  // manager through that class id reach this object. Attach takes over the reference that Create
  // handed out without adding another.
  OwnManager() {
    ComObject<host::ExtensionManager>* m = nullptr;
    Check(ComObject<host::ExtensionManager>::Create(&m));
    manager_ = ComPtr<host::ExtensionManager>::Attach(m);
    host::SetCurrentExtensionManager(m);
    cookie_ = RegisterProcessClass(host::CLSID_ExtensionManager, &host::CreateExtensionManager);
  }
  // Undoes the constructor: loaded extensions are shut down first, then the class is revoked and
  // no manager is current. A later test that registers nothing therefore finds the class unknown.
  ~OwnManager() {
    manager_->ShutdownAll();
    RevokeProcessClass(cookie_);
    host::SetCurrentExtensionManager(nullptr);
  }
  // Each extension goes in at the next index, so the order of Load calls sets the order the
  // lookups walk. A failing HRESULT ends the test through Check.
  void Load(IExtension* e) { Check(manager_->Load(e, GUID_NULL, nullptr)); }

 private:
  // Declared first, so it is built before the constructor body makes the manager and destroyed
  // last, after manager_ is released.
  test::TempRoot root_;
  ComPtr<host::ExtensionManager> manager_;
  DWORD cookie_ = 0;
};

// Every call builds a separate object, so two calls give two extensions that IsSameObject can tell
// apart.
ComPtr<IExtension> NewZelExtension() {
  return MakeObjectPtr<productline::ZelExtension, IExtension>();
}

// Quentara sits at index 0 and is not a Zel extension; both later ones are. The answer must be the
// object loaded first, so the search stops at the lowest index that answers rather than taking the
// last.
TEST(FindZelExtension, TakesTheLowestIndexThatAnswers) {
  OwnManager m;
  auto quentara = host::MakeHostExtension(L"Quentara", kExtensionEnabled);
  auto first = NewZelExtension();
  auto second = NewZelExtension();
  m.Load(quentara.get());
  m.Load(first.get());
  m.Load(second.get());
  auto found = FindZelExtension();
  ASSERT_TRUE(found);
  EXPECT_TRUE(IsSameObject(found.get(), first.get()));
}

TEST(FindZelExtension, NullWhenNoneAnswers) {
  OwnManager m;
  m.Load(host::MakeHostExtension(L"Sorrelin", kExtensionEnabled).get());
  EXPECT_FALSE(FindZelExtension());
  EXPECT_FALSE(IsZelExtensionEnabled());
}

// With nothing registered, creating the manager fails with REGDB_E_CLASSNOTREG. That failure comes
// out as a thrown ComError, not as a null answer.
TEST(FindZelExtension, AManagerThatCannotBeCreatedIsAnError) {
  test::TempRoot root;  // nothing registered: the class is unknown
  try {
    FindZelExtension();
    FAIL() << "expected a COM error";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Error(), REGDB_E_CLASSNOTREG);
  }
  EXPECT_THROW(FindExtensionByName(SysAllocString(L"Sorrelin")), ComError);
}

// A status bar is registered under the manager's class id, so creation succeeds but the object
// lacks the manager interface. Every lookup then gives null or false without throwing. The revoke
// still runs after a failed EXPECT, because EXPECT does not stop the test.
TEST(FindZelExtension, AManagerWithoutItsInterfaceGivesNothing) {
  test::TempRoot root;
  DWORD cookie =
      RegisterProcessClass(host::CLSID_ExtensionManager, &CreateInstance<host::StatusBar>);
  EXPECT_FALSE(FindZelExtension());
  EXPECT_FALSE(FindExtensionByName(SysAllocString(L"Sorrelin")));
  EXPECT_FALSE(IsExtensionEnabled(SysAllocString(L"Sorrelin")));
  RevokeProcessClass(cookie);
}

// The state given to both loaded extensions and whether the lookups must call them enabled.
struct StateCase {
  LONG state;
  bool enabled;
};

class ExtensionState : public ::testing::TestWithParam<StateCase> {};

// Sorrelin and the Zel extension get the same state, so the by-name lookup and the Zel lookup must
// agree. Quentara is never loaded, so it reads as disabled in every case.
TEST_P(ExtensionState, OnlyStateOneIsEnabled) {
  OwnManager m;
  auto sorrelin = host::MakeHostExtension(L"Sorrelin", GetParam().state);
  auto zel = NewZelExtension();
  QueryAs<IExtensionConfig>(zel.get())->put_State(GetParam().state);
  m.Load(sorrelin.get());
  m.Load(zel.get());
  EXPECT_EQ(IsExtensionEnabled(SorrelinName().Copy()), GetParam().enabled);
  EXPECT_EQ(IsZelExtensionEnabled(), GetParam().enabled);
  EXPECT_FALSE(IsExtensionEnabled(QuentaraName().Copy()));  // not loaded
  // Names are looked up as the host does, without regard to letter case.
  EXPECT_EQ(IsExtensionEnabled(SysAllocString(L"SORRELIN")), GetParam().enabled);
}

// Only 1 counts as enabled. 2, 3, 0 and -1 are all disabled, so neither zero nor a negative state
// reads as on.
INSTANTIATE_TEST_SUITE_P(States, ExtensionState,
                         ::testing::Values(StateCase{1, true}, StateCase{2, false},
                                           StateCase{3, false}, StateCase{0, false},
                                           StateCase{-1, false}));

TEST(ExtensionNames, AreTheAnalysisExtensions) {
  EXPECT_EQ(SorrelinName().str(), L"Sorrelin");
  EXPECT_EQ(QuentaraName().str(), L"Quentara");
}

// A sink that records the events it hears.
class Listener : public ComObjectRoot<Listener, ZelExtensionEventHandler> {
 public:
  HRESULT ContentsChanged() override { return Note(kZelContentsChanged); }
  HRESULT ContentsCleared() override { return Note(kZelContentsCleared); }
  // The item is kept so the test can check which object the event carried. ItemReordered also
  // keeps the target index.
  HRESULT ItemAdded(VARIANT item) override {
    lastItem = item;
    return Note(kZelItemAdded);
  }
  HRESULT ItemDeleted(VARIANT item) override {
    lastItem = item;
    return Note(kZelItemDeleted);
  }
  HRESULT ItemReordered(VARIANT item, LONG toIndex) override {
    lastItem = item;
    lastIndex = toIndex;
    return Note(kZelItemReordered);
  }
  HRESULT NewDocument() override { return Note(kZelNewDocument); }
  // Connecting here means MakeObjectPtr already returns a sink that listens. FinalRelease drops
  // the connection when the last reference goes.
  HRESULT FinalConstruct() {
    Connect(static_cast<IZelExtensionEvents*>(this));
    return S_OK;
  }
  void FinalRelease() { Disconnect(); }

  // Records events in the order they arrive and returns S_OK, so the source sees every delivery
  // succeed.
  HRESULT Note(LONG id) {
    heard.push_back(id);
    return S_OK;
  }
  std::vector<LONG> heard;
  Variant lastItem;
  // Stays -1 until an ItemReordered arrives.
  LONG lastIndex = -1;
};

// The event source interface of the session's Zel extension. FireEvent and get_ConnectionCount are
// reached through it.
ComPtr<IZelExtensionEventSource> Source(HostSessionFixture& host) {
  return host.Zel().Query<IZelExtensionEventSource>();
}

TEST(ExtensionEvents, ReachAConnectedHandlerAndStopAfterDisconnect) {
  HostSessionFixture host;
  auto sink = MakeObjectPtr<Listener, IZelExtensionEvents>();
  // The sink holds only the interface pointer; the casts step down through
  // ZelExtensionEventHandler to the Listener behind it.
  auto* listener = static_cast<Listener*>(static_cast<ZelExtensionEventHandler*>(sink.get()));
  ASSERT_TRUE(listener->IsConnected());
  auto source = Source(host);

  source->FireEvent(kZelContentsChanged);
  source->FireEvent(kZelNewDocument);
  // Listener does not override the selection event, so it is not recorded. heard must list only
  // the three overridden events, in firing order.
  source->FireEvent(kZelSelectionChanged);  // default handler: heard by nobody
  Variant item(L"layer");
  source->FireItemEvent(kZelItemReordered, item, 3);
  EXPECT_EQ(listener->heard,
            (std::vector<LONG>{kZelContentsChanged, kZelNewDocument, kZelItemReordered}));
  EXPECT_EQ(listener->lastIndex, 3);
  EXPECT_EQ(listener->lastItem.ToString(), L"layer");

  // After this, a further ContentsChanged leaves heard at three entries and the source reports no
  // connections.
  listener->Disconnect();
  EXPECT_FALSE(listener->IsConnected());
  source->FireEvent(kZelContentsChanged);
  EXPECT_EQ(listener->heard.size(), 3u);
  LONG count = -1;
  source->get_ConnectionCount(&count);
  EXPECT_EQ(count, 0);
}

// FinalConstruct has already connected once. A second Connect hands out a new cookie, yet the
// source counts one connection and one fire is heard once: the earlier advise was replaced, not
// added to.
TEST(ExtensionEvents, ConnectTwiceAdvisesOnce) {
  HostSessionFixture host;
  auto sink = MakeObjectPtr<Listener, IZelExtensionEvents>();
  auto* listener = static_cast<Listener*>(static_cast<ZelExtensionEventHandler*>(sink.get()));
  DWORD first = listener->Cookie();
  listener->Connect(sink.get());
  EXPECT_NE(listener->Cookie(), first);
  LONG count = 0;
  Source(host)->get_ConnectionCount(&count);
  EXPECT_EQ(count, 1);
  Source(host)->FireEvent(kZelContentsChanged);
  EXPECT_EQ(listener->heard.size(), 1u);
  listener->Disconnect();
}

// The session is started without the extension, so the connect in FinalConstruct has nothing to
// attach to and leaves the listener unconnected. The same listener still connects once a session
// with the extension exists.
TEST(ExtensionEvents, ConnectWithoutExtensionDoesNothingAndStaysReusable) {
  auto noZel = std::make_unique<HostSessionFixture>(host::HostKind::Map, false);
  auto sink = MakeObjectPtr<Listener, IZelExtensionEvents>();
  auto* listener = static_cast<Listener*>(static_cast<ZelExtensionEventHandler*>(sink.get()));
  EXPECT_FALSE(listener->IsConnected());
  EXPECT_EQ(listener->Extension(), nullptr);
  listener->Disconnect();  // nothing to do
  noZel.reset();

  HostSessionFixture host;  // now the extension is loaded
  listener->Connect(sink.get());
  EXPECT_TRUE(listener->IsConnected());
  Source(host)->FireEvent(kZelContentsChanged);
  EXPECT_EQ(listener->heard, (std::vector<LONG>{kZelContentsChanged}));
  listener->Disconnect();
}

// A fixed layer named "roads", used as the item that the map's layer events carry.
class RoadsLayer : public test::FixedLayer<RoadsLayer, ComObjectRoot<RoadsLayer, ILayer>> {
 public:
  static constexpr const wchar_t* kLayerName = L"roads";
};

// Adding, deleting and clearing layers on the host's focus map arrive as item added, item deleted
// and contents cleared, in that order.
TEST(ExtensionEvents, MapChangesOfTheHostArriveAsItemEvents) {
  HostSessionFixture host;
  auto sink = MakeObjectPtr<Listener, IZelExtensionEvents>();
  auto* listener = static_cast<Listener*>(static_cast<ZelExtensionEventHandler*>(sink.get()));
  ComPtr<IMap> map = host.FocusMap();
  auto roads = MakeObjectPtr<RoadsLayer, ILayer>();
  map->AddLayer(roads.get());
  map->DeleteLayer(roads.get());
  map->ClearLayers();
  EXPECT_EQ(listener->heard,
            (std::vector<LONG>{kZelItemAdded, kZelItemDeleted, kZelContentsCleared}));
  // Clearing carries no item, so lastItem still holds the layer from the delete.
  EXPECT_TRUE(IsSameObject(listener->lastItem.punkVal, roads.get()));
  listener->Disconnect();
}

TEST(ExtensionEvents, UnloadingTheExtensionLetsTheSinksGo) {
  auto host = std::make_unique<HostSessionFixture>();
  auto sink = MakeObjectPtr<Listener, IZelExtensionEvents>();
  // Only the session goes here; the sink outlives it.
  host.reset();  // the extension is shut down with the session and drops the sink
  // The listener still holds the extension; releasing the listener releases it too, so
  // nothing is left over (the sanitizer build checks for leaks).
  auto* listener = static_cast<Listener*>(static_cast<ZelExtensionEventHandler*>(sink.get()));
  // The listener still refers to the extension after the session has ended.
  EXPECT_TRUE(listener->Extension());
}

// Plain overrides nothing, so every call reaches a default handler. Defaults return S_OK and leave
// an out value untouched; a null out pointer gives E_POINTER.
TEST(ExtensionEvents, DefaultHandlersLeaveOutValuesAlone) {
  class Plain : public ComObjectRoot<Plain, ZelExtensionEventHandler> {};
  auto sink = MakeObjectPtr<Plain, IZelExtensionEvents>();
  VARIANT_BOOL value = 7;
  EXPECT_EQ(sink->OnContextMenu(1, 2, &value), S_OK);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(sink->BeforeCloseDocument(&value), S_OK);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(sink->OnContextMenu(1, 2, nullptr), E_POINTER);
  EXPECT_EQ(sink->BeforeCloseDocument(nullptr), E_POINTER);
  Variant v;
  EXPECT_EQ(sink->TestEvent(), S_OK);
  EXPECT_EQ(sink->ItemAdded(v), S_OK);
  EXPECT_EQ(sink->AfterItemDraw(0, nullptr, 1), S_OK);
  EXPECT_EQ(sink->CloseDocument(), S_OK);
}

// With only the plain listener connected, abort goes in true and comes back false. After the
// Refuser is connected by hand and sets the flag, it comes back true. Both sinks are disconnected
// before the session ends.
TEST(ExtensionEvents, AnAbortedCloseIsReportedToTheHost) {
  HostSessionFixture host;
  class Refuser : public ComObjectRoot<Refuser, ZelExtensionEventHandler> {
   public:
    HRESULT BeforeCloseDocument(VARIANT_BOOL* abortClose) override {
      *abortClose = VARIANT_TRUE;
      return S_OK;
    }
  };
  auto plain = MakeObjectPtr<Listener, IZelExtensionEvents>();
  VARIANT_BOOL abort = VARIANT_TRUE;
  ASSERT_EQ(Source(host)->FireBeforeCloseDocument(&abort), S_OK);
  EXPECT_EQ(abort, VARIANT_FALSE);  // the default never aborts
  auto refuser = MakeObjectPtr<Refuser, IZelExtensionEvents>();
  static_cast<Refuser*>(static_cast<ZelExtensionEventHandler*>(refuser.get()))
      ->Connect(refuser.get());
  ASSERT_EQ(Source(host)->FireBeforeCloseDocument(&abort), S_OK);
  EXPECT_EQ(abort, VARIANT_TRUE);
  static_cast<Refuser*>(static_cast<ZelExtensionEventHandler*>(refuser.get()))->Disconnect();
  static_cast<Listener*>(static_cast<ZelExtensionEventHandler*>(plain.get()))->Disconnect();
}

}  // namespace
}  // namespace velk::corvane
