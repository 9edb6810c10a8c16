/*
 * Works on datasets through the host's object model: text tests on paths, the output grid name
 * check, opening or creating a GeoPackage workspace, opening rasters by folder and name, building
 * object-id and geometry fields, and creating a feature class in a database. Host objects are made
 * by class id inside each call and none are kept between calls. Depending on the function, a
 * failure returns null, returns an HRESULT or raises a COM error.
 */
#include "corvane/framework/files/datasets.h"

#include <cwctype>
#include <filesystem>

#include "common/library_module.h"
#include "corvane/framework/files/file_path.h"
#include "corvane/framework/files/last_error_record.h"
#include "corvane/framework/resources/resource_ids.h"
#include "platform/com/hresult_text.h"
#include "platform/com/out_param.h"
#include "platform/com/plain_text.h"
#include "platform/com/text.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/data/property_set.h"
#include "platform/host/geometry/geometry.h"
#include "platform/registry/host_object_creation.h"

namespace velk::corvane {

namespace {

// String-table id of the reason given for a name with a space.
constexpr UINT kGridNameHasSpace = 3644;
// The longest accepted grid name in characters, with the extension counted.
constexpr std::size_t kMaxGridName = 13;

bool Contains(const std::wstring& text, const std::wstring& part) {
  return text.find(part) != std::wstring::npos;
}

}  // namespace

// Case-sensitive, so "/gis/database" does not match.
bool IsDatabasePath(const Bstr& path) { return Contains(path.str(), L"Database"); }

// Upper-casing the path lets "parcels.Mdb" match; the text may appear anywhere in the path, not
// only at its end.
bool IsPersonalGeodatabasePath(const Bstr& path) { return Contains(ToUpper(path.str()), L".MDB"); }

bool IsTemporaryDatasetName(const Bstr& path) { return Contains(ToUpper(path.str()), L"<TEMPORARY"); }

bool ValidateOutputGridName(const Bstr& path, BSTR* folder, BSTR* name, bool* isTemporary) {
  // A temporary name is accepted before any parsing, so folder and name keep their old values.
  if (IsTemporaryDatasetName(path)) {
    if (isTemporary) *isTemporary = true;
    return true;
  }
  if (isTemporary) *isTemporary = false;
  // CFilePath makes the path absolute: "/data/out/elev.tif" gives the folder "/data/out/" and the
  // name "elev.tif".
  CFilePath file(path.str());
  std::wstring folderText = file.GetFolder(true);
  std::wstring nameText = file.GetFileName();
  // "elevation2m.tif" has 15 characters and is refused; the length test runs before the space
  // test.
  if (nameText.size() > kMaxGridName) {
    SetLastErrorInfo(kGridNameRefused, Bstr(LoadResString(kIdsGridNameTooLong)));
    return false;
  }
  if (nameText.find(L' ') != std::wstring::npos) {
    SetLastErrorInfo(kGridNameRefused, Bstr(LoadResString(kGridNameHasSpace)));
    return false;
  }
  // The outputs are written only when both checks pass, and any string they held is freed first.
  if (folder) {
    SysFreeString(*folder);
    *folder = AllocBstr(folderText);
  }
  if (name) {
    SysFreeString(*name);
    *name = AllocBstr(nameText);
  }
  return true;
}

ComPtr<IWorkspace> OpenOrCreateDatabase(const std::wstring& path, std::wstring* why,
                                        bool* made) {
  namespace fs = std::filesystem;
  // Cleared first, so every failure leaves made false.
  if (made) *made = false;
  // Sets the reason for the caller and gives the null result, so each failure returns in one step.
  auto say = [&](const std::wstring& reason) {
    if (why) *why = reason;
    return ComPtr<IWorkspace>();
  };
  const fs::path file(ToUtf8(path));
  // Because of the error code the filesystem calls do not throw; an existence check that fails
  // counts as no file and leads to the create branch.
  std::error_code ec;
  ComPtr<IWorkspaceFactory> factory;
  if (FAILED(CoCreateInstance(host::CLSID_DatabaseWorkspaceFactory, nullptr,
                              kHostCreationContext, IidOf<IWorkspaceFactory>(),
                              factory.put_void())) ||
      !factory)
    return say(L"the host cannot open databases");
  ComPtr<IWorkspace> ws;
  // An existing file is only opened and never recreated.
  if (fs::exists(file, ec)) {
    const HRESULT hr = factory->OpenFromFile(Bstr(path), nullptr, ws.put());
    if (FAILED(hr) || !ws)
      return say(L"\"" + path + L"\" cannot be opened as a GeoPackage: " + HresultText(hr));
    return ws;
  }
  // A bare name such as "roads.gpkg" is created in ".", the current folder.
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  if (!fs::is_directory(folder, ec))
    return say(L"the folder of the new GeoPackage \"" + path + L"\" does not exist");
  const HRESULT hr = factory->Create(Bstr(FromUtf8(folder.string())),
                                     Bstr(FromUtf8(file.filename().string())), nullptr, nullptr,
                                     ws.put());
  if (FAILED(hr) || !ws) {
    // A failed create removes any partial file; the removal's own error is ignored.
    fs::remove(file, ec);
    return say(L"the GeoPackage \"" + path + L"\" cannot be created: " + HresultText(hr));
  }
  // Set only after the create succeeds.
  if (made) *made = true;
  return ws;
}

void DeleteDataset(IUnknown* object) {
  if (auto dataset = QueryAs<IDataset>(object)) dataset->Delete();
}

ComPtr<IRasterWorkspace> OpenWorkspaceFromFolder(const Bstr& folder) {
  auto factory = CreateHostObject<IWorkspaceFactory>(host::CLSID_RasterWorkspaceFactory);
  ComPtr<IWorkspace> ws;
  // The factory's HRESULT is not looked at; the result depends on the workspace answering
  // IRasterWorkspace.
  factory->OpenFromFile(folder, nullptr, ws.put());
  return ws.As<IRasterWorkspace>();
}

ComPtr<IRasterDataset> OpenDatasetInFolder(const Bstr& folder, const Bstr& name) {
  ComPtr<IRasterWorkspace> ws = OpenWorkspaceFromFolder(folder);
  // A folder that gives no raster workspace raises E_POINTER rather than returning null.
  if (!ws) ThrowComError(E_POINTER);
  ComPtr<IRasterDataset> ds;
  ws->OpenRasterDataset(name, ds.put());
  return ds;
}

void AddObjectIdField(IFieldsEdit* fields, BSTR name) {
  if (!fields) ThrowComError(E_POINTER);
  auto field = CreateHostObject<IFieldEdit>(host::CLSID_Field);
  field->put_Name(name);
  field->put_Type(kFieldOID);
  fields->AddField(field.As<IField>().get());
}

void AddShapeField(IFieldsEdit* fields, BSTR name, const ComPtr<ISpatialReference>& sr) {
  if (!fields) ThrowComError(E_POINTER);
  auto def = CreateHostObject<IGeometryDefEdit>(host::CLSID_GeometryDef);
  // The shape field is always a polygon without z or m values, with one grid level of size 1000;
  // only the spatial reference comes from the caller.
  def->put_GeometryType(kGeometryPolygon);
  def->put_AvgNumPoints(4);
  def->put_GridCount(1);
  def->put_GridSize(0, 1000.0);
  def->put_HasZ(VARIANT_FALSE);
  def->put_HasM(VARIANT_FALSE);
  def->putref_SpatialReference(sr.get());
  auto field = CreateHostObject<IFieldEdit>(host::CLSID_Field);
  field->put_Name(name);
  field->put_Type(kFieldGeometry);
  field->putref_GeometryDef(def.As<IGeometryDef>().get());
  fields->AddField(field.As<IField>().get());
}

ComPtr<IFields> BuildFeatureClassFields(LONG geometryType, LONG hasZ, LONG hasM,
                                        const ComPtr<ISpatialReference>& sr) {
  auto fields = CreateHostObject<IFieldsEdit>(host::CLSID_Fields);
  auto def = CreateHostObject<IGeometryDefEdit>(host::CLSID_GeometryDef);
  def->put_GeometryType(geometryType);
  def->put_HasZ(ToVariantBool(hasZ));
  def->put_HasM(ToVariantBool(hasM));
  def->putref_SpatialReference(sr.get());
  // "OID" comes first and "Shape" second; CreateFeatureClassInDatabase passes "Shape" as the name
  // of the shape field.
  auto oid = CreateHostObject<IFieldEdit>(host::CLSID_Field);
  oid->put_Name(Bstr(L"OID"));
  oid->put_Type(kFieldOID);
  fields->AddField(oid.As<IField>().get());
  auto shape = CreateHostObject<IFieldEdit>(host::CLSID_Field);
  shape->put_Name(Bstr(L"Shape"));
  shape->put_IsNullable(VARIANT_TRUE);
  shape->put_Type(kFieldGeometry);
  shape->putref_GeometryDef(def.As<IGeometryDef>().get());
  fields->AddField(shape.As<IField>().get());
  return fields.As<IFields>();
}

HRESULT AddFieldToTable(const ComPtr<IUnknown>& table, const Bstr& name, LONG nullable, LONG type,
                        LONG length, LONG precision, LONG scale) {
  auto t = table.As<ITable>();
  if (!t) return E_POINTER;
  auto field = CreateHostObject<IFieldEdit>(host::CLSID_Field);
  field->put_Name(name);
  field->put_IsNullable(ToVariantBool(nullable));
  field->put_Type(type);
  field->put_Length(length);
  // Precision and scale are set only when positive: precision 10 with scale 0 sets the precision
  // alone and leaves the field's default scale.
  if (precision > 0) field->put_Precision(precision);
  if (scale > 0) field->put_Scale(scale);
  return t->AddField(field.As<IField>().get());
}

ComPtr<IFeatureClass> CreateFeatureClassInDatabase(const Bstr& databasePath, const Bstr& className,
                                                   LONG geometryType, LONG hasZ, LONG hasM,
                                                   const ComPtr<ISpatialReference>& sr) {
  auto props = CreateHostObject<IPropertySet>(host::CLSID_PropertySet);
  // The DATABASE property names the database file for the open call.
  props->SetProperty(Bstr(L"DATABASE"), Variant(databasePath));
  auto factory = CreateHostObject<IWorkspaceFactory>(host::CLSID_DatabaseWorkspaceFactory);
  ComPtr<IWorkspace> ws;
  factory->Open(props.get(), nullptr, ws.put());
  auto features = ws.As<IFeatureWorkspace>();
  // A workspace without IFeatureWorkspace gives null.
  if (!features) return nullptr;
  ComPtr<IFields> fields = BuildFeatureClassFields(geometryType, hasZ, hasM, sr);
  ComPtr<IFeatureClass> fc;
  // Creates simple features with "Shape" as the geometry field and an empty configuration keyword;
  // a refusal leaves fc null.
  features->CreateFeatureClass(className, fields.get(), nullptr, nullptr, kFeatureTypeSimple,
                               Bstr(L"Shape"), Bstr(L""), fc.put());
  return fc;
}

}  // namespace velk::corvane
