// What a run tells the user, as every dialog shows it: the message boxes in order, then the
// status text.
#include "corvane/framework/messages/run_report.h"

#include <gtest/gtest.h>

#include "corvane/framework/messages/message_boxes.h"
#include "platform/host/shell/status_bar.h"
#include "platform/win/responder.h"
#include "tests/fixtures/host_session_fixture.h"

namespace velk::corvane {
namespace {

// Reads message pane 0 of the application's status bar through the hook. It needs a hook bound to
// a host, since app is used without a check.
std::wstring StatusText(HookStruct& hook) {
  ComPtr<IApplication> app;
  hook.GetApplication(app.put());
  ComPtr<IStatusBar> bar;
  app->get_StatusBar(bar.put());
  Bstr text;
  bar->get_Message(0, &text);
  return text.str();
}

TEST(RunReport, TheMessagesShowInOrderThenTheStatusText) {
  test::HostSessionFixture host;
  CHookImpl<int> hook;
  hook.SetHook(host.Session().Hook());
  win::ClearUserEvents();
  HWND owner = reinterpret_cast<HWND>(0x4321);
  RunReport report;
  // Three kinds of message: a table id with no text, a literal text under id 0, and a table format
  // whose insert FormattedRunMessage fills in.
  report.messages.push_back({3251, kExclamationOk, {}});
  report.messages.push_back({0, kStopOk, L"Cannot export: \"x\" cannot be opened."});
  report.messages.push_back(FormattedRunMessage(3983, L"/out/shade1.tif: disk full", 0x30));
  report.statusId = 3685;
  report.done = true;
  // A report marked done presents every message in order and answers true.
  EXPECT_TRUE(PresentRunReport(owner, hook, report));
  const auto& events = win::UserEvents();
  ASSERT_EQ(events.size(), 3u);
  struct Expected {
    std::wstring text;
    UINT type;
  };
  const Expected expected[] = {
      {L"No output specified", 0x30},
      {L"Cannot export: \"x\" cannot be opened.", 0x10},
      {L"The hillshade could not be saved as /out/shade1.tif: disk full. Any raster of that name "
       L"was left as it was.",
       0x30},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(events[i].text, expected[i].text) << i;
    EXPECT_EQ(events[i].caption, L"Error") << i;
    EXPECT_EQ(events[i].type, expected[i].type) << i;
    EXPECT_EQ(events[i].window, owner) << i;
  }
  // Status id 3685 is shown after the boxes, as the table's "Done".
  EXPECT_EQ(StatusText(hook), L"Done");
}

TEST(RunReport, AReportWithoutStatusLeavesTheStatusBarAndSaysWhetherTheRunIsDone) {
  test::HostSessionFixture host;
  CHookImpl<int> hook;
  hook.SetHook(host.Session().Hook());
  ShowStatusText(hook, 0, Bstr(L"Operation cancelled"));
  win::ClearUserEvents();
  RunReport cancelled;
  cancelled.cancelled = true;
  // A cancelled report with no messages and no status id shows nothing, keeps the previous status
  // text and answers false.
  EXPECT_FALSE(PresentRunReport(nullptr, hook, cancelled));
  EXPECT_TRUE(win::UserEvents().empty());
  EXPECT_EQ(StatusText(hook), L"Operation cancelled");
  // A hook without a host has no status bar: the text is dropped, the report still answers.
  CHookImpl<int> unhooked;
  RunReport refused;
  refused.statusId = 3250;
  // A status id alone does not mark the run done, so the report still answers false.
  EXPECT_FALSE(PresentRunReport(nullptr, unhooked, refused));
}

}  // namespace
}  // namespace velk::corvane
