// The Options command and its property sheet of seven pages.
#pragma once

#include "corvane/catalog/options/options_pages.h"
#include "corvane/framework/commands/class_catalogue.h"
#include "corvane/framework/commands/command_impl.h"

// The Options command's own interface; it adds nothing to IUnknown.
struct IZelOptions2 : IUnknown {
  VELK_INTERFACE_ID("{D8FDE65B-6125-495E-9295-85BB8E291C29}")
};

namespace velk::corvane {

// Holds each page as a member, so the pages live exactly as long as the sheet. The constructor,
// not the order of these members, decides the tab order.
class OptionsDlgSheet : public WTL::CPropertySheetImpl<OptionsDlgSheet> {
 public:
  OptionsDlgSheet();
  BEGIN_MSG_MAP(OptionsDlgSheet)
  MESSAGE_HANDLER(WM_HELP, OnHelp)
  END_MSG_MAP()
  LRESULT OnHelp(UINT, WPARAM, LPARAM, BOOL&);

  OptionsDlgGeneralTab m_general;
  OptionsDlgCoordToolTab m_coordTool;
  OptionsDlgGeodesyTab m_geodesy;
  OptionsDlgDataManTab m_dataMan;
  OptionsDlgTerrainTab m_terrain;
  OptionsDlg3DTab m_3d;
  OptionsDlgConversionTab m_conversion;
};

// A command with no bitmap whose click runs OptionsDlgSheet.
class Options2 : public CCommandNoBitmapImpl<Options2, IZelOptions2>,
                 public CatalogueIds<ClassId::Options2> {
 public:
  HRESULT OnClick() override;
};

HRESULT CreateOptions2(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace velk::corvane
