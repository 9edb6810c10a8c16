// Numbered names in a folder: the first number whose base names no entry takes, whatever
// follows a dot, over one or several prefixes; nothing is made by asking.
#include "platform/host/data/numbered_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/com/text.h"
#include "tests/fixtures/tool_output.h"

namespace velk::host {
namespace {

namespace fs = std::filesystem;

TEST(NumberedNames, TheFirstNumberNoEntryOfItsBaseNamesTakes) {
  struct Case {
    std::vector<const char*> present;  // files, or folders when ending in '/'
    std::vector<std::wstring> prefixes;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {{}, {L"x"}, L"0000"},
      {{"x0000.shp", "x0001.shp"}, {L"x"}, L"0002"},
      {{"x0001.shp"}, {L"x"}, L"0000"},                    // a gap is filled
      {{"x0000.dbf"}, {L"x"}, L"0001"},                    // a shapefile's part left alone
      {{"x0000.tif.aux.xml"}, {L"x"}, L"0001"},            // a side file
      {{"x0000/"}, {L"x"}, L"0001"},                       // a folder
      {{"x00000.shp", "x0000_old.shp"}, {L"x"}, L"0000"},  // other base names
      {{"a0000.shp", "b0001.dbf"}, {L"a", L"b"}, L"0002"},
      {{"b0000.prj"}, {L"a", L"b", L"c"}, L"0001"},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(i);
    test::ScratchDir dir;
    for (std::string name : c.present) {
      if (name.back() == '/')
        fs::create_directory(dir / name.substr(0, name.size() - 1));
      else
        std::ofstream(dir / name) << "x";
    }
    const std::wstring folder = FromUtf8(dir.path());
    EXPECT_EQ(FirstFreeNumber(folder, c.prefixes), c.expected);
    EXPECT_EQ(FirstFreeNumber(folder + L"/", {c.prefixes.front()}).size(), 4u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}),
              static_cast<long>(c.present.size()));
    ++i;
  }
}

TEST(NumberedNames, ANameIsThePrefixTheNumberAndTheSuffix) {
  test::ScratchDir dir;
  std::ofstream(dir / "viz0000.tif.aux.xml") << "x";
  EXPECT_EQ(FirstFreeNumberedName(FromUtf8(dir.path()), L"viz", L".tif"), L"viz0001.tif");
  // A folder that cannot be read takes nothing.
  EXPECT_EQ(FirstFreeNumberedName(FromUtf8(dir / "missing"), L"viz", L".tif"), L"viz0000.tif");
}

}  // namespace
}  // namespace velk::host
