/*
 * Exercises Registrar, which applies and reverses brace-nested registry scripts, against a
 * registry rooted in a temporary folder. Results are checked with the registry's plain read and
 * write calls. Register creates keys and typed values and fills in %NAME% replacements. Unregister
 * removes what the script wrote but keeps keys that hold other content, keys marked NoRemove, and
 * foreign classes. ForceRemove and Delete drop whole subtrees, while a malformed script or a
 * failed write leaves the registry file byte for byte as it was, with the reason in error().
 */
#include "platform/registry/registrar.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/registry/registry.h"
#include "tests/fixtures/file_size_limit.h"
#include "tests/fixtures/temp_root.h"

namespace fs = std::filesystem;
using namespace velk::reg;

namespace {

// Each test starts from an empty registry in its own folder; TearDown detaches the registry with
// SetHostRoot("") before temp_ and its folder are destroyed.
class RegistrarTest : public ::testing::Test {
 protected:
  void TearDown() override { SetHostRoot(""); }  // the folder goes with temp_
  // The text file the registry keeps under root_; the failure tests compare its bytes before and
  // after to prove nothing was written.
  fs::path File() const { return root_ / "registry.txt"; }

  static std::wstring Str(Hive hive, const std::wstring& path, const std::wstring& name = L"") {
    std::wstring s;
    return ReadString(hive, path, name, s) ? s : L"<none>";
  }

  velk::test::TempRoot temp_;  // points the registry at its folder
  // Initialised from temp_, so it must stay declared after temp_.
  fs::path root_ = temp_.path();
};

// A class registration script using the constructs Register must handle: quoted key names, default
// string values, a %MODULE% replacement, a named value via val, a NoRemove parent and a
// ForceRemove class key.
const wchar_t kClassScript[] =
    LR"(HKCR
{
	'velkTarvosUI.ConvertCoords.1' = s 'velkTarvosUI.ConvertCoordsInFileCmd'
	{
		CLSID = s '{18779F9E-44F4-4BC6-8791-B1C257B1C6B6}'
	}
	'velkTarvosUI.ConvertCoords' = s 'velkTarvosUI.ConvertCoordsInFileCmd'
	{
		CLSID = s '{18779F9E-44F4-4BC6-8791-B1C257B1C6B6}'
		CurVer = s 'velkTarvosUI.ConvertCoords.1'
	}
	NoRemove CLSID
	{
		ForceRemove {18779F9E-44F4-4BC6-8791-B1C257B1C6B6} = s 'velkTarvosUI.ConvertCoordsInFileCmd'
		{
			ProgID = s 'velkTarvosUI.ConvertCoords.1'
			VersionIndependentProgID = s 'velkTarvosUI.ConvertCoords'
			InprocServer32 = s '%MODULE%'
			{
				val ThreadingModel = s 'Apartment'
			}
			'TypeLib' = s '{07D46293-A7DF-4423-8349-6F5F87541811}'
			'Implemented Categories'
			{
				{B56A7C42-83D4-11D2-A2E9-080009B6F22B} = s 'CATID_QmCommands'
			}
		}
	}
}
)";

// The class key as a path relative to HKCR, with parts joined by back slashes as Str and KeyExists
// expect.
const std::wstring kClassKey = L"CLSID\\{18779F9E-44F4-4BC6-8791-B1C257B1C6B6}";
// A module path that would break a script if it were pasted in as script text.
const std::wstring kModule = L"/opt/o'neil's maps/100% {new}/libCorvane.so";

TEST_F(RegistrarTest, RegistersAndUnregistersAClass) {
  // Another class under CLSID must survive our unregistration.
  ASSERT_EQ(WriteString(Hive::ClassesRoot, L"CLSID\\{00000000-0000-0000-0000-000000000001}", L"",
                        L"other"),
            ERROR_SUCCESS);
  Registrar r;
  // Passed as a replacement, the module path's quote, percent sign and braces reach the
  // InprocServer32 value verbatim, as the check below confirms.
  r.AddReplacement(L"MODULE", kModule);
  ASSERT_EQ(r.Register(kClassScript), S_OK) << r.error();

  // Read back from the file, as a new process would.
  SetHostRoot(root_.string());
  EXPECT_EQ(Str(Hive::ClassesRoot, L"velkTarvosUI.ConvertCoords.1"),
            L"velkTarvosUI.ConvertCoordsInFileCmd");
  EXPECT_EQ(Str(Hive::ClassesRoot, L"velkTarvosUI.ConvertCoords.1\\CLSID"),
            L"{18779F9E-44F4-4BC6-8791-B1C257B1C6B6}");
  EXPECT_EQ(Str(Hive::ClassesRoot, L"velkTarvosUI.ConvertCoords\\CurVer"),
            L"velkTarvosUI.ConvertCoords.1");
  EXPECT_EQ(Str(Hive::ClassesRoot, kClassKey), L"velkTarvosUI.ConvertCoordsInFileCmd");
  EXPECT_EQ(Str(Hive::ClassesRoot, kClassKey + L"\\InprocServer32"), kModule);
  EXPECT_EQ(Str(Hive::ClassesRoot, kClassKey + L"\\InprocServer32", L"ThreadingModel"),
            L"Apartment");
  EXPECT_EQ(Str(Hive::ClassesRoot, kClassKey + L"\\TypeLib"),
            L"{07D46293-A7DF-4423-8349-6F5F87541811}");
  EXPECT_EQ(Str(Hive::ClassesRoot,
                kClassKey + L"\\Implemented Categories\\{B56A7C42-83D4-11D2-A2E9-080009B6F22B}"),
            L"CATID_QmCommands");
  // The comparison is ordered, so the subkeys must come back in the order the script lists them.
  EXPECT_EQ(SubKeys(Hive::ClassesRoot, kClassKey),
            (std::vector<std::wstring>{L"ProgID", L"VersionIndependentProgID", L"InprocServer32",
                                       L"TypeLib", L"Implemented Categories"}));

  ASSERT_EQ(r.Unregister(kClassScript), S_OK) << r.error();
  // Reloads again so the unregistration is seen in the file, not only in memory.
  SetHostRoot(root_.string());
  EXPECT_FALSE(KeyExists(Hive::ClassesRoot, L"velkTarvosUI.ConvertCoords.1"));
  EXPECT_FALSE(KeyExists(Hive::ClassesRoot, L"velkTarvosUI.ConvertCoords"));
  EXPECT_FALSE(KeyExists(Hive::ClassesRoot, kClassKey));
  // CLSID itself survives because it is marked NoRemove; only the foreign class remains beneath
  // it.
  EXPECT_EQ(SubKeys(Hive::ClassesRoot, L"CLSID"),
            std::vector<std::wstring>{L"{00000000-0000-0000-0000-000000000001}"});
  // Unregistering again finds nothing to do and still succeeds.
  EXPECT_EQ(r.Unregister(kClassScript), S_OK);
}

// With no foreign content at all, the NoRemove CLSID key is still kept after unregistering, now
// with no subkeys.
TEST_F(RegistrarTest, NoRemoveKeyStaysEvenWhenEmpty) {
  Registrar r;
  r.AddReplacement(L"module", L"/lib.so");  // names ignore case
  ASSERT_EQ(r.Register(kClassScript), S_OK) << r.error();
  ASSERT_EQ(r.Unregister(kClassScript), S_OK);
  EXPECT_TRUE(KeyExists(Hive::ClassesRoot, L"CLSID"));
  EXPECT_TRUE(SubKeys(Hive::ClassesRoot, L"CLSID").empty());
}

// On Register, ForceRemove deletes the class key with everything under it before writing, while
// keys without the flag are merged into and keep foreign subkeys and values.
TEST_F(RegistrarTest, ForceRemoveReplacesTheKeyWhole) {
  // Leftovers of an older registration under the class key, and foreign content elsewhere.
  ASSERT_EQ(WriteString(Hive::ClassesRoot, kClassKey + L"\\LocalServer32", L"", L"stale.exe"),
            ERROR_SUCCESS);
  ASSERT_EQ(WriteString(Hive::ClassesRoot, kClassKey, L"Stale", L"x"), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(Hive::ClassesRoot, L"velkTarvosUI.ConvertCoords\\Shell", L"", L"foreign"),
            ERROR_SUCCESS);
  ASSERT_EQ(WriteString(Hive::ClassesRoot, L"velkTarvosUI.ConvertCoords.1", L"Foreign", L"y"),
            ERROR_SUCCESS);
  Registrar r;
  r.AddReplacement(L"MODULE", L"/lib.so");
  ASSERT_EQ(r.Register(kClassScript), S_OK) << r.error();
  EXPECT_FALSE(KeyExists(Hive::ClassesRoot, kClassKey + L"\\LocalServer32"));
  // The Stale value on the class key went with the ForceRemove deletion.
  EXPECT_EQ(Str(Hive::ClassesRoot, kClassKey, L"Stale"), L"<none>");
  EXPECT_TRUE(
      KeyExists(Hive::ClassesRoot, L"velkTarvosUI.ConvertCoords\\Shell"));  // not ForceRemove: kept

  // Unregistering keeps keys that still hold what the script did not write, minus the script's
  // part.
  ASSERT_EQ(WriteString(Hive::ClassesRoot, kClassKey + L"\\InprocServer32", L"Foreign", L"z"),
            ERROR_SUCCESS);
  // The foreign value just written under InprocServer32 is lost along with its class key.
  ASSERT_EQ(r.Unregister(kClassScript), S_OK);
  EXPECT_FALSE(KeyExists(Hive::ClassesRoot, kClassKey));  // ForceRemove goes whole
  EXPECT_TRUE(KeyExists(Hive::ClassesRoot, L"velkTarvosUI.ConvertCoords"));
  // The ProgID key loses the script's CLSID and CurVer subkeys but stays because of the foreign
  // Shell subkey.
  EXPECT_EQ(SubKeys(Hive::ClassesRoot, L"velkTarvosUI.ConvertCoords"),
            std::vector<std::wstring>{L"Shell"});
  // The versioned ProgID stays for its foreign value, while the CLSID subkey the script wrote is
  // removed.
  EXPECT_TRUE(KeyExists(Hive::ClassesRoot, L"velkTarvosUI.ConvertCoords.1"));
  EXPECT_EQ(Str(Hive::ClassesRoot, L"velkTarvosUI.ConvertCoords.1", L"Foreign"), L"y");
  EXPECT_FALSE(KeyExists(Hive::ClassesRoot, L"velkTarvosUI.ConvertCoords.1\\CLSID"));
}

// Covers quoting, escapes, each value type letter and the replacement rules in one script spanning
// two hives.
TEST_F(RegistrarTest, ValueTypesQuotesAndReplacements) {
  Registrar r;
  r.AddReplacement(L"MODULE", L"first");
  r.AddReplacement(L"Module", L"/lib/x.so");  // replaces, ignoring case
  r.AddReplacement(L"NAME", L"Tool");
  // A doubled quote stands for one quote and %% for one percent sign; \0 in the m value becomes a
  // NUL separator. The long (HKEY_CURRENT_USER) and short (HKLM) hive names both work, and the
  // HKLM part puts a whole block on one line.
  const wchar_t script[] =
      LR"(
HKEY_CURRENT_USER
{
  Software
  {
    'Velk''s %NAME%' = s 'it''s 100%% \\ done'
    {
      val Path = e '%%HOME%%\maps'
      val Number = d 42
      val Quoted = d '0x1F'
      val Bytes = b '00ff7A'
      val List = m 'one\0two'
      val 'Long Name' = s '%MODULE%'
    }
  }
}
HKLM { SOFTWARE { Velk = d '7' } })";
  ASSERT_EQ(r.Register(script), S_OK) << r.error();
  // 'Velk''s %NAME%' yields Velk's Tool: the doubled quote collapses and NAME's replacement fills
  // in.
  const std::wstring key = L"Software\\Velk's Tool";
  // The two back slashes in the script stay two, hence four in this literal; 100%% becomes 100%.
  EXPECT_EQ(Str(Hive::CurrentUser, key), L"it's 100% \\\\ done");
  Value v;
  ASSERT_TRUE(ReadValue(Hive::CurrentUser, key, L"Path", v));
  EXPECT_EQ(v.type, REG_EXPAND_SZ);
  // The %% around HOME leave a literal %HOME%, and the REG_EXPAND_SZ text is stored unexpanded.
  EXPECT_EQ(v.text, L"%HOME%\\maps");
  DWORD n = 0;
  EXPECT_TRUE(ReadDword(Hive::CurrentUser, key, L"Number", n));
  EXPECT_EQ(n, 42u);
  EXPECT_TRUE(ReadDword(Hive::CurrentUser, key, L"Quoted", n));
  // The quoted d value with a 0x prefix is read as hex: '0x1F' gives 31.
  EXPECT_EQ(n, 0x1Fu);
  ASSERT_TRUE(ReadValue(Hive::CurrentUser, key, L"Bytes", v));
  EXPECT_EQ(v.type, REG_BINARY);
  // b takes hex digit pairs in either case: 00ff7A gives the three bytes 0x00, 0xFF, 0x7A.
  EXPECT_EQ(v.bytes, std::string("\x00\xff\x7a", 3));
  ASSERT_TRUE(ReadValue(Hive::CurrentUser, key, L"List", v));
  EXPECT_EQ(v.type, REG_MULTI_SZ);
  // The \0 becomes a NUL, giving seven characters: one, NUL, two.
  EXPECT_EQ(v.text, std::wstring(L"one\0two", 7));
  EXPECT_EQ(Str(Hive::CurrentUser, key, L"Long Name"), L"/lib/x.so");
  // Velk = d '7' inside SOFTWARE sets Velk's default value, read here with an empty name.
  EXPECT_TRUE(ReadDword(Hive::LocalMachine, L"SOFTWARE\\Velk", L"", n));
  EXPECT_EQ(n, 7u);

  // Unregistering removes the values, then the keys that are left empty.
  ASSERT_EQ(r.Unregister(script), S_OK) << r.error();
  // Software and SOFTWARE were created only by the script and carry no NoRemove, so they are
  // removed once empty.
  EXPECT_FALSE(KeyExists(Hive::CurrentUser, L"Software"));
  EXPECT_FALSE(KeyExists(Hive::LocalMachine, L"SOFTWARE"));
}

// Delete removes the named key with its whole subtree during Register; Deep, listed inside it, is
// not recreated, while Fresh is created beside it under the NoRemove App.
TEST_F(RegistrarTest, DeleteFlagRemovesOnRegister) {
  ASSERT_EQ(WriteString(Hive::CurrentUser, L"App\\Obsolete\\Deep", L"", L"x"), ERROR_SUCCESS);
  Registrar r;
  ASSERT_EQ(r.Register(L"HKCU { NoRemove App { Delete Obsolete { Deep } Fresh } }"), S_OK)
      << r.error();
  EXPECT_FALSE(KeyExists(Hive::CurrentUser, L"App\\Obsolete"));
  EXPECT_EQ(SubKeys(Hive::CurrentUser, L"App"), std::vector<std::wstring>{L"Fresh"});
}

// One malformed script paired with the part of error() it must produce.
struct BadScript {
  const wchar_t* script;
  const wchar_t* expected;  // part of error()
};

// Lets gtest print a parameter by its expected message; each wide character is narrowed one by
// one, which keeps these ASCII texts intact.
void PrintTo(const BadScript& b, std::ostream* os) {
  std::wstring w = b.expected;
  *os << "expecting \"" << std::string(w.begin(), w.end()) << "\"";
}

// Runs the registry fixture once for each BadScript listed below.
class MalformedScriptTest : public RegistrarTest,
                            public ::testing::WithParamInterface<BadScript> {};

// Each script starts with a valid block: nothing of it may be applied.
TEST_P(MalformedScriptTest, FailsAndChangesNothing) {
  // Existing is what the valid prefix's ForceRemove would delete, so its survival shows no part of
  // the script was applied.
  ASSERT_EQ(WriteString(Hive::ClassesRoot, L"Existing", L"", L"kept"), ERROR_SUCCESS);
  const std::string before = velk::test::ReadFileText(File());
  Registrar r;
  r.AddReplacement(L"MODULE", L"/lib.so");
  std::wstring script =
      std::wstring(L"HKCR { Fresh = s 'x' { Sub } ForceRemove Existing }\n") + GetParam().script;
  // Both directions must parse the whole script before changing anything.
  for (bool registering : {true, false}) {
    HRESULT hr = registering ? r.Register(script) : r.Unregister(script);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_NE(r.error().find(GetParam().expected), std::wstring::npos)
        << std::string(r.error().begin(), r.error().end());
    EXPECT_EQ(velk::test::ReadFileText(File()), before);
    EXPECT_FALSE(KeyExists(Hive::ClassesRoot, L"Fresh"));
    EXPECT_EQ(Str(Hive::ClassesRoot, L"Existing"), L"kept");
  }
  // A good script clears the error.
  ASSERT_EQ(r.Register(L"HKCU { }"), S_OK);
  EXPECT_TRUE(r.error().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Registrar, MalformedScriptTest,
    ::testing::Values(
        BadScript{L"HKCR { A }\n}", L"line 3: '}' without a matching '{'"},
        BadScript{L"HKCR\n{\n  A { B }\n", L"line 3: '{' has no matching '}'"},
        BadScript{L"HKCR { A = s 'unclosed }\n}", L"line 2: missing closing quote"},
        BadScript{L"\nHKXX { A }", L"line 3: unknown hive 'HKXX'"},
        BadScript{L"HKCR A { }", L"line 2: expected '{' after 'HKCR'"},
        BadScript{L"HKCR { A = s '%NOPE%' }", L"line 2: no replacement for %NOPE%"},
        BadScript{L"HKCR { A = s '50% off' }", L"line 2: '%' without a closing '%'"},
        BadScript{L"HKCR { A { val B s 'x' } }", L"line 2: expected '=' after the value name 'B'"},
        BadScript{L"HKCR { A = d 'lots' }", L"line 2: 'lots' is not a number"},
        BadScript{L"HKCR { A = d 4294967296 }", L"line 2: '4294967296' is not a number"},
        BadScript{L"HKCR { A = q 'x' }", L"line 2: unknown value type 'q'"},
        BadScript{L"HKCR { A = 'x' }", L"line 2: expected a value type"},
        BadScript{L"HKCR { A = s x }", L"line 2: expected a quoted text after 's'"},
        BadScript{L"HKCR { A = b 'abc' }", L"line 2: 'abc' is not an even count of hex digits"},
        BadScript{L"HKCR { NoRemove ForceRemove A }", L"line 2: more than one of NoRemove"},
        BadScript{L"HKCR { NoRemove val A = s 'x' }",
                  L"line 2: NoRemove, ForceRemove and Delete apply to keys"},
        BadScript{L"HKCR { { A } }", L"line 2: '{' without a key name"},
        BadScript{L"HKCR { = s 'x' }", L"line 2: '=' without a key name"},
        BadScript{L"HKCR { '' = s 'x' }", L"line 2: bad key name ''"},
        BadScript{L"HKCR { 'A\\\\B' }", L"line 2: bad key name"}));

// With writes capped at 8 bytes, Register must fail and roll back everything, including the
// ForceRemove deletion of the class key, leaving the file unchanged.
TEST_F(RegistrarTest, FailedWriteLeavesRegistryAsItWas) {
  ASSERT_EQ(WriteString(Hive::ClassesRoot, kClassKey + L"\\Old", L"", L"x"), ERROR_SUCCESS);
  const std::string before = velk::test::ReadFileText(File());
  const velk::test::FileSizeLimit full(8);  // no new text fits
  Registrar r;
  r.AddReplacement(L"MODULE", L"/lib.so");
  HRESULT hr = r.Register(kClassScript);
  EXPECT_TRUE(FAILED(hr));
  EXPECT_FALSE(r.error().empty());
  EXPECT_EQ(velk::test::ReadFileText(File()), before);
  EXPECT_TRUE(
      KeyExists(Hive::ClassesRoot, kClassKey + L"\\Old"));  // the ForceRemove was undone too
  // Nothing the script would add remains either.
  EXPECT_FALSE(KeyExists(Hive::ClassesRoot, L"velkTarvosUI.ConvertCoords"));
}

// The category helpers write one subkey per CATID under the class key, and registering a category
// also leaves its key under Component Categories.
TEST_F(RegistrarTest, ComponentCategories) {
  const CLSID clsid = velk::MakeGuid("{18779F9E-44F4-4BC6-8791-B1C257B1C6B6}");
  const CATID cats[2] = {velk::MakeGuid("{B56A7C42-83D4-11D2-A2E9-080009B6F22B}"),
                         velk::MakeGuid("{B56A7C4A-83D4-11D2-A2E9-080009B6F22B}")};
  const std::wstring impl = kClassKey + L"\\Implemented Categories";
  ASSERT_EQ(WriteString(Hive::ClassesRoot, kClassKey, L"", L"desc"), ERROR_SUCCESS);
  // A count of 2 takes both CATIDs from the array; a count of 1 below takes only the first.
  ASSERT_EQ(RegisterClassImplCategories(clsid, 2, cats), S_OK);
  EXPECT_EQ(SubKeys(Hive::ClassesRoot, impl),
            (std::vector<std::wstring>{L"{B56A7C42-83D4-11D2-A2E9-080009B6F22B}",
                                       L"{B56A7C4A-83D4-11D2-A2E9-080009B6F22B}"}));
  EXPECT_TRUE(KeyExists(Hive::ClassesRoot,
                        L"Component Categories\\{B56A7C4A-83D4-11D2-A2E9-080009B6F22B}"));
  ASSERT_EQ(RegisterClassReqCategories(clsid, 1, cats), S_OK);
  EXPECT_TRUE(
      KeyExists(Hive::ClassesRoot,
                kClassKey + L"\\Required Categories\\{B56A7C42-83D4-11D2-A2E9-080009B6F22B}"));

  // Removes only the first CATID; the other stays.
  ASSERT_EQ(UnRegisterClassImplCategories(clsid, 1, cats), S_OK);
  EXPECT_EQ(SubKeys(Hive::ClassesRoot, impl),
            std::vector<std::wstring>{L"{B56A7C4A-83D4-11D2-A2E9-080009B6F22B}"});
  ASSERT_EQ(UnRegisterClassImplCategories(clsid, 2, cats), S_OK);  // one is gone already: fine
  // With its last subkey gone, Implemented Categories is removed as well.
  EXPECT_FALSE(KeyExists(Hive::ClassesRoot, impl));
  ASSERT_EQ(UnRegisterClassReqCategories(clsid, 1, cats), S_OK);
  EXPECT_FALSE(KeyExists(Hive::ClassesRoot, kClassKey + L"\\Required Categories"));
  EXPECT_EQ(Str(Hive::ClassesRoot, kClassKey), L"desc");  // the class key itself stays
  // Unregistration leaves the Component Categories entries in place.
  EXPECT_TRUE(KeyExists(Hive::ClassesRoot,
                        L"Component Categories\\{B56A7C42-83D4-11D2-A2E9-080009B6F22B}"));

  // A zero count with a null array is accepted as nothing to do; a nonzero count with null gives
  // E_POINTER.
  EXPECT_EQ(RegisterClassImplCategories(clsid, 0, nullptr), S_OK);
  EXPECT_EQ(RegisterClassImplCategories(clsid, 1, nullptr), E_POINTER);
}

// A foreign subkey under Implemented Categories keeps that key after the class's own category is
// removed.
TEST_F(RegistrarTest, CategoryKeyWithForeignContentStays) {
  const CLSID clsid = velk::MakeGuid("{18779F9E-44F4-4BC6-8791-B1C257B1C6B6}");
  const CATID cat = velk::MakeGuid("{B56A7C42-83D4-11D2-A2E9-080009B6F22B}");
  const std::wstring impl = kClassKey + L"\\Implemented Categories";
  ASSERT_EQ(RegisterClassImplCategories(clsid, 1, &cat), S_OK);
  ASSERT_EQ(
      WriteString(Hive::ClassesRoot, impl + L"\\{00000000-0000-0000-0000-000000000009}", L"", L"x"),
      ERROR_SUCCESS);
  ASSERT_EQ(UnRegisterClassImplCategories(clsid, 1, &cat), S_OK);
  EXPECT_EQ(SubKeys(Hive::ClassesRoot, impl),
            std::vector<std::wstring>{L"{00000000-0000-0000-0000-000000000009}"});
}

}  // namespace
