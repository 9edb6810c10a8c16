// The host's data graph: templates (and files that are none), the series read from a table in
// the order of a field and kept after the table is gone, and the window's SVG and CSV.
#include "platform/host/documents/data_graph.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/com/text.h"
#include "platform/host/data/table.h"
#include "platform/registry/registry.h"
#include "tests/fixtures/planted_links.h"
#include "tests/fixtures/temp_root.h"
#include "tests/fixtures/tool_output.h"

namespace velk::host {
namespace {

namespace fs = std::filesystem;

// A table of rows (M, Z) in the order given.
class RowsDouble : public ComObjectRoot<RowsDouble, ITable> {
 public:
  // Search copies these rows into each cursor it makes, in the order stored here; the test stores
  // them out of M order so that any sorting seen later comes from the graph.
  std::vector<std::pair<double, double>> rows;
  HRESULT get_Fields(IFields**) override { return E_NOTIMPL; }
  // "M" maps to index 0, "Z" to 1, and any other name to -1, still with S_OK; RowDouble::get_Value
  // reads values by these same indices.
  HRESULT FindField(BSTR name, LONG* index) override {
    const std::wstring n = BstrToWstring(name);
    *index = n == L"M" ? 0 : n == L"Z" ? 1 : -1;
    return S_OK;
  }
  HRESULT get_HasOID(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT get_OIDFieldName(BSTR*) override { return E_NOTIMPL; }
  HRESULT AddField(IField*) override { return E_NOTIMPL; }
  HRESULT DeleteField(IField*) override { return E_NOTIMPL; }
  HRESULT CreateRow(IRow**) override { return E_NOTIMPL; }
  HRESULT CreateRowBuffer(IRowBuffer**) override { return E_NOTIMPL; }
  HRESULT GetRow(LONG, IRow**) override { return E_NOTIMPL; }
  HRESULT RowCount(IQueryFilter*, LONG*) override { return E_NOTIMPL; }
  // Declared here and defined after CursorDouble, whose complete type it needs; the filter and the
  // recycling flag are ignored.
  HRESULT Search(IQueryFilter*, VARIANT_BOOL, ICursor** cursor) override;
  HRESULT Update(IQueryFilter*, VARIANT_BOOL, ICursor**) override { return E_NOTIMPL; }
  HRESULT Insert(VARIANT_BOOL, ICursor**) override { return E_NOTIMPL; }
  HRESULT DeleteSearchedRows(IQueryFilter*) override { return E_NOTIMPL; }
  HRESULT Select(IQueryFilter*, LONG, LONG, IWorkspace*, ISelectionSet**) override {
    return E_NOTIMPL;
  }
};

class RowDouble : public ComObjectRoot<RowDouble, IRow> {
 public:
  std::pair<double, double> values;
  // Always answers with a VT_R8; index 0 gives the first value and every other index, -1 included,
  // gives the second.
  HRESULT get_Value(LONG index, VARIANT* value) override {
    VariantInit(value);
    value->vt = VT_R8;
    value->dblVal = index == 0 ? values.first : values.second;
    return S_OK;
  }
  HRESULT put_Value(LONG, VARIANT) override { return E_NOTIMPL; }
  HRESULT get_Fields(IFields**) override { return E_NOTIMPL; }
  HRESULT get_HasOID(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT get_OID(LONG*) override { return E_NOTIMPL; }
  HRESULT get_Table(ITable**) override { return E_NOTIMPL; }
  HRESULT Store() override { return E_NOTIMPL; }
  HRESULT Delete() override { return E_NOTIMPL; }
};

class CursorDouble : public ComObjectRoot<CursorDouble, ICursor> {
 public:
  std::vector<std::pair<double, double>> rows;
  // Index of the row NextRow hands out next; once it reaches rows.size(), NextRow returns S_FALSE
  // with a null row, which ends the read.
  std::size_t next = 0;
  HRESULT get_Fields(IFields**) override { return E_NOTIMPL; }
  HRESULT FindField(BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT NextRow(IRow** row) override {
    *row = nullptr;
    if (next >= rows.size()) return S_FALSE;
    auto r = MakeObjectPtr<RowDouble, IRow>();
    static_cast<RowDouble*>(r.get())->values = rows[next++];
    *row = r.Detach();
    return S_OK;
  }
  HRESULT UpdateRow(IRow*) override { return E_NOTIMPL; }
  HRESULT DeleteRow() override { return E_NOTIMPL; }
  HRESULT InsertRow(IRowBuffer*, VARIANT*) override { return E_NOTIMPL; }
  HRESULT Flush() override { return E_NOTIMPL; }
};

HRESULT RowsDouble::Search(IQueryFilter*, VARIANT_BOOL, ICursor** cursor) {
  auto c = MakeObjectPtr<CursorDouble, ICursor>();
  static_cast<CursorDouble*>(c.get())->rows = rows;
  *cursor = c.Detach();
  return S_OK;
}

// EXPECT rather than ASSERT, because an ASSERT cannot stand in a function that returns a value; if
// creation fails, the returned pointer stays empty.
ComPtr<IDataGraph> NewGraph() {
  ComPtr<IDataGraph> graph;
  EXPECT_EQ(CreateDataGraphObject(nullptr, IidOf<IDataGraph>(), graph.put_void()), S_OK);
  return graph;
}

TEST(DataGraph, TakesItsTemplateAndRefusesFilesThatAreNone) {
  test::ScratchDir dir;
  // good.tee opens with the line "velk graph template 1", other.tee lacks that line, bad value.tee
  // has a width that is not a number, and missing.tee is never written, so the loop below covers
  // three kinds of refusal.
  std::ofstream(dir / "good.tee") << "velk graph template 1\n# a comment\nwidth=800\nheight=300\n";
  std::ofstream(dir / "other.tee") << "width=800\n";
  std::ofstream(dir / "bad value.tee") << "velk graph template 1\nwidth=many\n";
  auto graph = NewGraph();
  // After each refused load the template path must still be empty, so a bad file never replaces
  // the graph's template.
  for (const char* name : {"other.tee", "bad value.tee", "missing.tee"}) {
    EXPECT_EQ(graph->LoadTemplate(Bstr(FromUtf8(dir / name))), E_FAIL) << name;
    Bstr path;
    graph->get_TemplatePath(&path);
    EXPECT_EQ(path.str(), L"") << name;
  }
  EXPECT_EQ(graph->LoadTemplate(Bstr(FromUtf8(dir / "good.tee"))), S_OK);
  ComPtr<IDataGraphSeries> series;
  // Even with a template loaded, the series type "bar" is refused with E_INVALIDARG and no series
  // is handed back.
  EXPECT_EQ(graph->AddSeries(Bstr(L"bar"), series.put()), E_INVALIDARG);
  EXPECT_FALSE(series);
}

TEST(DataGraph, SeriesInTheOrderOfAFieldKeptAfterTheTableAndDrawnByItsWindow) {
  test::TempRoot root;
  auto graph = NewGraph();
  graph->put_Name(Bstr(L"Profile 1/2"));
  graph->put_Title(Bstr(L"Title"));
  auto table = MakeObjectPtr<RowsDouble, ITable>();
  // Ordered by M, these rows become (0, 5), (1, 7.5), (2, 20), so the point at index i has x equal
  // to i.
  static_cast<RowsDouble*>(table.get())->rows = {{2, 20}, {0, 5}, {1, 7.5}};
  ComPtr<IDataGraphSeries> series;
  ASSERT_EQ(graph->AddSeries(Bstr(L"line:vertical"), series.put()), S_OK);
  series->putref_Table(table.get());
  series->put_Field(kGraphAxisHorizontal, Bstr(L"M"));
  series->put_Field(kGraphAxisVertical, Bstr(L"Z"));
  series->put_OrderBy(Bstr(L"M"));
  ASSERT_EQ(graph->Update(), S_OK);
  static_cast<RowsDouble*>(table.get())->rows.clear();  // the data goes; the graph keeps it
  table.Reset();
  // A second Update with the table cleared and released still succeeds and keeps the three points
  // read by the first.
  ASSERT_EQ(graph->Update(), S_OK);
  LONG n = 0;
  series->get_PointCount(&n);
  ASSERT_EQ(n, 3);
  for (LONG i = 0; i < n; ++i) {
    double x = 0, y = 0;
    series->GetPoint(i, &x, &y);
    EXPECT_EQ(x, i);
  }

  ComPtr<IGraphWindow> window;
  ASSERT_EQ(CreateGraphWindowObject(nullptr, IidOf<IGraphWindow>(), window.put_void()), S_OK);
  window->putref_DataGraph(graph.get());
  Bstr picture, data;
  window->get_PicturePath(&picture);
  EXPECT_EQ(picture.str(), L"");  // nothing before it is shown
  // Until Show, the window reports no picture path; showing writes both the picture and the data
  // file.
  ASSERT_EQ(window->Show(VARIANT_TRUE), S_OK);
  window->get_PicturePath(&picture);
  window->get_DataPath(&data);
  // The graph's name "Profile 1/2" becomes the file name "Profile_1_2.svg", the space and the
  // slash each turned into an underscore, under the host root's graphs folder.
  EXPECT_EQ(fs::path(ToUtf8(picture.str())), fs::path(reg::HostRoot()) / "graphs" / "Profile_1_2.svg");
  // One line per point after the header, tagged with series 1, in M order: 0,5 then 1,7.5 then
  // 2,20.
  EXPECT_EQ(test::ReadFileText(ToUtf8(data.str())), "series,x,y\n1,0,5\n1,1,7.5\n1,2,20\n");
  const std::string svg = test::ReadFileText(ToUtf8(picture.str()));
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
  // No file with the .part extension may be left in the graphs folder once the picture is in
  // place.
  for (const auto& e : fs::directory_iterator(fs::path(reg::HostRoot()) / "graphs"))
    EXPECT_NE(e.path().extension(), ".part") << e.path();
}

// Links planted beside the graph's picture in a shared folder are not followed.
TEST(GraphPictureFile, LinksPlantedBesideThePictureAreNotFollowed) {
  test::ScratchDir dir;
  const std::string svg = dir / "graph.svg";
  // The links are planted before the write, and ExpectUntouched checks afterwards that what they
  // point at was left as it was.
  const test::PlantedLinks links(svg);
  GraphPicture g;
  g.title = L"Profile";
  ASSERT_TRUE(WriteGraphSvg(g, svg));
  const std::string text = test::ReadFileText(svg);
  EXPECT_NE(text.find("<svg"), std::string::npos);
  EXPECT_NE(text.find("</svg>"), std::string::npos);
  links.ExpectUntouched();
}

}  // namespace
}  // namespace velk::host
