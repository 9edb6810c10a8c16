/*
 * Makes shapefile output for the terrain tools. OpenFolder builds a property set whose DATABASE is
 * the folder and opens it through the host's shapefile workspace factory; the two public openers
 * differ only in throwing or returning null when that fails. CreateShapefileClass opens the
 * workspace first, so a bad folder throws before any field is built. It then builds a field set
 * with the geometry field "shape" first, followed by each attribute added through
 * PutFieldDefinition, and asks the workspace for a simple feature class named after the file's
 * stem.
 */
#include "corvane/terrain/common/shapefile_classes.h"

#include <filesystem>

#include "corvane/framework/files/datasets.h"
#include "platform/com/out_param.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/data/field.h"
#include "platform/host/data/property_set.h"
#include "platform/host/data/workspace.h"
#include "platform/registry/host_object_creation.h"

namespace velk::corvane {

namespace {

// Returns the factory's HRESULT instead of throwing, so each caller picks its own failure
// handling; a failure while setting DATABASE throws in either case.
HRESULT OpenFolder(const std::wstring& folder, ComPtr<IWorkspace>& ws) {
  auto props = CreateHostObject<IPropertySet>(host::CLSID_PropertySet);
  Check(props->SetProperty(Bstr(L"DATABASE"), Variant(Bstr(folder))));
  auto factory = CreateHostObject<IWorkspaceFactory>(host::CLSID_ShapefileWorkspaceFactory);
  return factory->Open(props.get(), nullptr, ws.put());
}

}  // namespace

ComPtr<IFeatureWorkspace> OpenShapefileWorkspace(const std::wstring& folder) {
  ComPtr<IWorkspace> ws;
  Check(OpenFolder(folder, ws));
  return RequireInterface<IFeatureWorkspace>(ws.get());
}

ComPtr<IFeatureWorkspace> OpenShapefileWorkspaceOrNull(const std::wstring& folder) {
  ComPtr<IWorkspace> ws;
  if (FAILED(OpenFolder(folder, ws))) return nullptr;
  // A workspace that opens but is not a feature workspace also gives null here.
  return QueryAs<IFeatureWorkspace>(ws.get());
}

void PutFieldDefinition(IFieldsEdit* fields, const wchar_t* name, LONG type, LONG length,
                        LONG precision, LONG scale, bool nullable, bool required) {
  if (!fields) ThrowComError(E_POINTER);
  auto field = CreateHostObject<IFieldEdit>(host::CLSID_Field);
  // The setters' results are not checked; only adding the field to the set throws on failure.
  field->put_Name(Bstr(name));
  field->put_Type(type);
  field->put_Length(length);
  field->put_Precision(precision);
  field->put_Scale(scale);
  field->put_IsNullable(ToVariantBool(nullable));
  (void)required;  // the host keeps no required mark on shapefile fields
  Check(fields->AddField(RequireInterface<IField>(field.get()).get()));
}

ComPtr<IFeatureClass> CreateShapefileClass(const std::wstring& folder,
                                           const std::wstring& fileName, LONG geometryType,
                                           ISpatialReference* sr, bool z, bool m,
                                           const std::vector<ShapefileField>& attributes) {
  ComPtr<IFeatureWorkspace> workspace = OpenShapefileWorkspace(folder);

  auto fields = CreateHostObject<IFieldsEdit>(host::CLSID_Fields);
  auto def = CreateHostObject<IGeometryDefEdit>(host::CLSID_GeometryDef);
  Check(def->put_GeometryType(geometryType));
  Check(def->putref_SpatialReference(sr));
  Check(def->put_HasZ(ToVariantBool(z)));
  Check(def->put_HasM(ToVariantBool(m)));
  auto shape = CreateHostObject<IFieldEdit>(host::CLSID_Field);
  Check(shape->put_Name(Bstr(L"shape")));
  Check(shape->put_AliasName(Bstr(L"shape")));
  Check(shape->put_Type(kFieldGeometry));
  Check(shape->putref_GeometryDef(def.As<IGeometryDef>().get()));
  Check(fields->AddField(shape.As<IField>().get()));
  for (const ShapefileField& a : attributes)
    PutFieldDefinition(fields.get(), a.name, a.type, a.length, a.precision, a.scale, true, false);
  // The class is named by the base name without folder or extension: "out/view.shp" gives "view".
  const std::wstring name = std::filesystem::path(fileName).stem().wstring();
  ComPtr<IFeatureClass> fc;
  // The call's result is not checked: when the workspace makes no class, fc stays null and null is
  // returned.
  workspace->CreateFeatureClass(Bstr(name), RequireInterface<IFields>(fields.get()).get(), nullptr,
                                nullptr, kFeatureTypeSimple, Bstr(L"shape"), Bstr(L""),
                                fc.put());
  return fc;
}

}  // namespace velk::corvane
