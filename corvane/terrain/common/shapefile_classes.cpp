#include "corvane/terrain/common/shapefile_classes.h"

#include <filesystem>

#include "corvane/framework/files/datasets.h"
#include "platform/com/out_param.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/data/field.h"
#include "platform/host/data/property_set.h"
#include "platform/registry/host_object_creation.h"

namespace velk::corvane {

namespace {
constexpr LONG kFeatureTypeSimple = 1;
}  // namespace

ComPtr<IFeatureWorkspace> OpenShapefileWorkspace(const std::wstring& folder) {
  auto props = CreateHostObject<IPropertySet>(host::CLSID_PropertySet);
  Check(props->SetProperty(Bstr(L"DATABASE"), Variant(Bstr(folder))));
  auto factory = CreateHostObject<IWorkspaceFactory>(host::CLSID_ShapefileWorkspaceFactory);
  ComPtr<IWorkspace> ws;
  Check(factory->Open(props.get(), nullptr, ws.put()));
  return RequireInterface<IFeatureWorkspace>(ws.get());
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
  Check(shape->put_Type(kHostFieldGeometry));
  Check(shape->putref_GeometryDef(def.As<IGeometryDef>().get()));
  Check(fields->AddField(shape.As<IField>().get()));
  for (const ShapefileField& a : attributes) {
    auto field = CreateHostObject<IFieldEdit>(host::CLSID_Field);
    Check(field->put_Name(Bstr(a.name)));
    Check(field->put_IsNullable(VARIANT_TRUE));
    Check(field->put_Type(a.type));
    Check(field->put_Length(a.length));
    if (a.precision > 0) Check(field->put_Precision(a.precision));
    if (a.scale > 0) Check(field->put_Scale(a.scale));
    Check(fields->AddField(field.As<IField>().get()));
  }
  const std::wstring name = std::filesystem::path(fileName).stem().wstring();
  ComPtr<IFeatureClass> fc;
  workspace->CreateFeatureClass(Bstr(name), RequireInterface<IFields>(fields.get()).get(), nullptr,
                                nullptr, kFeatureTypeSimple, Bstr(L"shape"), Bstr(L""),
                                fc.put());
  return fc;
}

}  // namespace velk::corvane
