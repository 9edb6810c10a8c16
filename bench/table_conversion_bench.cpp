// The conversion of a whole table: a point shapefile of N random places with decimal-degree
// fields LAT and LON is converted into a new shapefile with X/Y, DMS, UTM and MGRS fields, as
// OK of the convert-coordinates dialog does it (new output, output fields, the record run,
// the output taking its name). Reports records per second and the peak memory the run adds
// (resident memory sampled while it runs, less the memory before it), which should not grow
// with the number of records.
//
// Then the same conversion as a user runs it, a whole `trevik` session (the dialog, the input
// picked as a file, its coordinates read from the point shapes, a new shapefile, the output put
// on the map), for 1 and 10 million records: the peak resident set of each session and their
// ratio, which should stay within 1.2.
#include <benchmark/benchmark.h>

#include <ogrsf_frmts.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include "bench/peak_memory.h"
#include "bench/side_by_side.h"
#include "platform/host/formats/gdal_drivers.h"
#include "corvane/coordinates/table_conversion/conversion_output.h"
#include "corvane/coordinates/table_conversion/table_conversion_run.h"
#include "platform/com/object.h"
#include "platform/com/text.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/application/host_session.h"
#include "platform/host/data/workspace_objects.h"
#include "platform/productline/coordinate_tool.h"
#include "platform/registry/activation.h"

namespace {

namespace fs = std::filesystem;
using namespace velk;
using namespace velk::corvane;

using bench::PeakSampler;
using bench::ResidentBytes;

// A point shapefile of n random places (fixed seed) under the system's temporary folder, made
// once and kept for later runs.
std::string InputFolder(long n) {
  std::string folder =
      (fs::temp_directory_path() / ("velk-bench-convert-" + std::to_string(n))).string();
  std::string path = folder + "/places.shp";
  std::error_code ec;
  if (fs::exists(path, ec)) return folder;
  fs::create_directories(folder, ec);
  velk::host::EnsureGdalDrivers();
  GDALDriver* driver = velk::host::DriverForExtension("shp", velk::host::DataKind::kVector, true);
  GDALDatasetUniquePtr ds(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  OGRSpatialReference wgs84;
  wgs84.importFromEPSG(4326);
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  OGRLayer* layer = ds->CreateLayer("places", &wgs84, wkbPoint, nullptr);
  for (const char* name : {"LAT", "LON"}) {
    OGRFieldDefn f(name, OFTReal);
    f.SetWidth(13);
    f.SetPrecision(7);
    layer->CreateField(&f);
  }
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> unit(-1.0, 1.0), lon(-180.0, 180.0);
  for (long i = 0; i < n; ++i) {
    OGRFeature f(layer->GetLayerDefn());
    double lat = std::asin(unit(rng)) * 180.0 / M_PI, x = lon(rng);
    f.SetField(0, lat);
    f.SetField(1, x);
    OGRPoint p(x, lat);
    f.SetGeometry(&p);
    if (layer->CreateFeature(&f) != OGRERR_NONE) break;
  }
  return folder;
}

// The output location the user would pick in the browse dialog: a folder.
class FolderLocation : public ComObjectRoot<FolderLocation, IBrowseObject> {
 public:
  void Init(std::wstring path) { path_ = std::move(path); }
  HRESULT get_FullName(BSTR* path) override {
    *path = AllocBstr(path_);
    return S_OK;
  }
  HRESULT get_BaseName(BSTR* name) override {
    *name = AllocBstr(path_);
    return S_OK;
  }
  HRESULT get_InternalObjectName(IName** name) override {
    ComPtr<IWorkspaceName> ws;
    HRESULT hr = host::CreateWorkspaceNameObject(nullptr, IidOf<IWorkspaceName>(), ws.put_void());
    if (FAILED(hr)) return hr;
    ws->put_PathName(Bstr(path_));
    ws->put_WorkspaceFactoryProgID(Bstr(host::kShapefileWorkspaceFactoryProgId));
    return ws->QueryInterface(IidOf<IName>(), reinterpret_cast<void**>(name));
  }

 private:
  std::wstring path_;
};

struct Host {
  Host() : cookies(host::RegisterHostClasses()) {
    cookies.push_back(productline::RegisterCoordinateToolClass());
  }
  ~Host() {
    for (DWORD c : cookies) RevokeProcessClass(c);
  }
  std::vector<DWORD> cookies;
};

void BM_ConvertTable(benchmark::State& state) {
  static Host host;
  const long n = state.range(0);
  const std::string folder = InputFolder(n);
  const std::string outFolder = folder + "/out";

  ComPtr<ICoordinateTool> engine;
  CoCreateInstance(productline::CLSID_CoordinateTool, nullptr, CLSCTX_ALL, IidOf<ICoordinateTool>(),
                   engine.put_void());
  ConversionParsers parsers;
  OutputFieldNames names{L"X", L"Y", L"DMS", L"", L"UTM", L"MGRS"};
  long long peakGrowth = 0;
  TableConversionCounts counts;

  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ec;
    fs::remove_all(outFolder, ec);
    fs::create_directories(outFolder, ec);
    ComPtr<ITable> input;
    {
      ComPtr<IWorkspaceFactory> factory;
      host::CreateShapefileWorkspaceFactory(nullptr, IidOf<IWorkspaceFactory>(),
                                            factory.put_void());
      ComPtr<IWorkspace> ws;
      factory->OpenFromFile(Bstr(FromUtf8(folder)), nullptr, ws.put());
      ws.As<IFeatureWorkspace>()->OpenTable(Bstr(L"places"), input.put());
    }
    auto location = MakeObjectPtr<FolderLocation, IBrowseObject>();
    static_cast<FolderLocation*>(location.get())->Init(FromUtf8(outFolder));
    state.ResumeTiming();

    PeakSampler sampler;
    const long long before = ResidentBytes();
    std::wstring name = L"converted";
    NewOutput out;
    if (!CreateOutput(location.get(), name, input.get(), false, false, out).ok ||
        !AddOutputFields(out.table.get(), true, names).ok) {
      state.SkipWithError("the output could not be made");
      break;
    }
    RecordTarget target;
    target.input = input;
    target.output = out.table;
    target.newFile = true;
    target.fieldMap = out.fieldMap;
    RecordLayout layout;
    layout.format = productline::kFormatPoint;
    input->FindField(Bstr(L"LON"), &layout.xIndex);
    input->FindField(Bstr(L"LAT"), &layout.yIndex);
    const TableConversionOutcome run = RunRecords(
        engine.get(), parsers, {.target = std::move(target), .names = names, .layout = layout});
    counts = run.counts;
    if (run.status != TableConversionStatus::kCompleted || !FinishOutput(out).ok) {
      state.SkipWithError("the run did not complete");
      break;
    }
    out = NewOutput{};
    peakGrowth = std::max(peakGrowth, sampler.Stop() - before);
  }
  state.counters["records"] = static_cast<double>(counts.total);
  state.counters["failed"] = static_cast<double>(counts.failed);
  state.counters["records_per_second"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_memory_added_MiB"] = static_cast<double>(peakGrowth) / (1024.0 * 1024.0);
}

BENCHMARK(BM_ConvertTable)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The peak resident set of a `trevik` session converting the n places of InputFolder(n) into
// a new shapefile, in bytes; -1 when the session did not convert every record.
long long SessionPeak(long n) {
  const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
  const fs::path lib = bin.parent_path() / "lib";
  const fs::path work =
      fs::temp_directory_path() / ("velk-bench-convert-session-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work / "output");
  const fs::path script = work / "convert.session", transcript = work / "transcript.txt";
  {
    std::ofstream s(script);
    s << "host map\nregister " << (lib / "libCorvane.so").string() << "\n"
      << "extension Tarvos on\nclick velkTarvosUI.ConvertCoords\npress 3023\n"
      << "file " << InputFolder(n) << "/places.shp\n"
      << "check \"Get coordinates from shape field\"\ncheck \"X/Y Fields\"\n"
      << "check \"DMS Field(s)\"\ncheck \"UTM Field:\"\ncheck \"MGRS Field:\"\n"
      << "check \"Create new output file\"\npress 3032\n"
      << "file " << (work / "output" / "converted.shp").string() << "\npress OK\n";
  }
  const long long peak =
      bench::RunCommand((bin / "trevik").string() + " --root " + Quote((work / "root").string()) +
                        " run " + Quote(script.string()) + " > " + Quote(transcript.string()));
  std::ifstream in(transcript);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string done = std::to_string(n) + " of " + std::to_string(n) + " record(s)";
  fs::remove_all(work);
  return text.find(done) == std::string::npos ? -1 : peak;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("whole trevik sessions, %s\n", bench::MachineLine().c_str());
  const long long one = SessionPeak(1000000), ten = SessionPeak(10000000);
  if (one <= 0 || ten <= 0) {
    std::printf("a session did not convert every record\n");
    return 1;
  }
  const double ratio = static_cast<double>(ten) / one;
  std::printf("peak resident set: 1,000,000 records %.1f MiB, 10,000,000 records %.1f MiB, "
              "ratio %.2f   goal: at most 1.20, %s\n",
              one / 1048576.0, ten / 1048576.0, ratio, ratio <= 1.2 ? "met" : "NOT MET");
  std::printf("load %.2f as the sessions ended\n", bench::LoadAverage());
  return 0;
}
