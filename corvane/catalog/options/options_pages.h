// The seven pages of the options sheet, each over its settings interface.
#pragma once

#include <array>

#include "corvane/catalog/options/options_page.h"
#include "corvane/catalog/options/symbol_button.h"
#include "interfaces/zel_settings.h"

namespace velk::corvane {

// Control ids that a page's message map and its code both use.
namespace opd {
constexpr int kWorkspaceBrowse = 3752;       // general
constexpr int kCoordSymbol = 3726;           // coordinate tool
constexpr int kRefraction = 3531;            // terrain
constexpr int kFlyThroughInclination = 3531;  // 3-D
constexpr int kWireframe = 3883;             // 3-D
constexpr int kRadials = 3884;               // 3-D
}  // namespace opd

class OptionsDlgGeneralTab : public OptionsPage<OptionsDlgGeneralTab> {
 public:
  enum { IDD = 3861 };
  BEGIN_MSG_MAP(OptionsDlgGeneralTab)
  COMMAND_HANDLER(opd::kWorkspaceBrowse, BN_CLICKED, OnBrowseWorkspace)
  COMMAND_HANDLER(3757, BN_CLICKED, SaveOptionsToFile)
  COMMAND_HANDLER(3758, BN_CLICKED, LoadOptionsFromFile)
  CHAIN_MSG_MAP(OptionsPage<OptionsDlgGeneralTab>)
  END_MSG_MAP()
  void InitFromSettings();
  void ApplySettings();
  LRESULT SaveOptionsToFile(WORD, WORD, HWND, BOOL&);
  LRESULT LoadOptionsFromFile(WORD, WORD, HWND, BOOL&);
  LRESULT OnBrowseWorkspace(WORD, WORD, HWND, BOOL&);

  OptionsDlgGeneralTab();
  ~OptionsDlgGeneralTab();

 private:
  HBITMAP m_browseBitmap = nullptr;  // on the workspace's browse button
  VARIANT_BOOL m_log = 0;
  std::wstring m_workspacePath;
  std::wstring m_workspaceFactory;
};

class OptionsDlgCoordToolTab : public OptionsPage<OptionsDlgCoordToolTab> {
 public:
  enum { IDD = 3820 };
  BEGIN_MSG_MAP(OptionsDlgCoordToolTab)
  COMMAND_HANDLER(opd::kCoordSymbol, BN_CLICKED, OnSymbol)
  CHAIN_MSG_MAP(OptionsPage<OptionsDlgCoordToolTab>)
  REFLECT_NOTIFICATIONS()
  END_MSG_MAP()
  void InitFromSettings();
  void ApplySettings();
  LRESULT OnSymbol(WORD, WORD, HWND, BOOL&);

 private:
  ComPtr<IUnknown> m_symbol;
  ZelSymbolButtonCtrl m_button;
};

class OptionsDlgGeodesyTab : public OptionsPage<OptionsDlgGeodesyTab> {
 public:
  enum { IDD = 3826 };
  OptionsDlgGeodesyTab();
  BEGIN_MSG_MAP(OptionsDlgGeodesyTab)
  COMMAND_CODE_HANDLER(BN_CLICKED, OnSymbol)
  CHAIN_MSG_MAP(OptionsPage<OptionsDlgGeodesyTab>)
  REFLECT_NOTIFICATIONS()
  END_MSG_MAP()
  void InitFromSettings();
  void ApplySettings();
  LRESULT OnSymbol(WORD, WORD, HWND, BOOL&);

 private:
  std::array<ComPtr<IUnknown>, 4> m_symbols;
  std::array<ZelSymbolButtonCtrl, 4> m_buttons;
};

class OptionsDlgDataManTab : public OptionsPage<OptionsDlgDataManTab> {
 public:
  enum { IDD = 3839 };
  void InitFromSettings();
  void ApplySettings();

 private:
  // The radio shows any true best-map choice as "Use Best Map Set"; one stored as other than -1
  // or 0 (a 1, which new layers take for false) is written back as the radio shows it.
  bool m_bestMapShownAsStored = true;
};

class OptionsDlgTerrainTab : public OptionsPage<OptionsDlgTerrainTab> {
 public:
  enum { IDD = 3845 };
  BEGIN_MSG_MAP(OptionsDlgTerrainTab)
  COMMAND_HANDLER(opd::kRefraction, EN_CHANGE, OnRefractionTyped)
  MESSAGE_HANDLER(WM_HSCROLL, OnSlider)
  COMMAND_CODE_HANDLER(BN_CLICKED, OnSymbol)
  CHAIN_MSG_MAP(OptionsPage<OptionsDlgTerrainTab>)
  REFLECT_NOTIFICATIONS()
  END_MSG_MAP()
  void InitFromSettings();
  void ApplySettings();
  LRESULT OnRefractionTyped(WORD, WORD, HWND, BOOL&);
  LRESULT OnSlider(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnSymbol(WORD, WORD, HWND, BOOL&);

 private:
  double m_refraction = 0.151;
  // The eight buttons' symbols, then the two start-point symbols without a button.
  std::array<ComPtr<IUnknown>, 10> m_symbols;
  std::array<ZelSymbolButtonCtrl, 8> m_buttons;
};

// Writes the Terrain page's ten symbols (by the page's order: the eight buttons, then the two
// start-point symbols without one) through the settings, each that is set, in the order the
// settings take them.
void WriteTerrainSymbols(ITerrainSettings* settings,
                         const std::array<ComPtr<IUnknown>, 10>& symbols);

class OptionsDlg3DTab : public OptionsPage<OptionsDlg3DTab> {
 public:
  enum { IDD = 3850 };
  static constexpr bool kAppliesNow = false;
  BEGIN_MSG_MAP(OptionsDlg3DTab)
  COMMAND_HANDLER(opd::kWireframe, EN_CHANGE, OnWireframeTyped)
  COMMAND_HANDLER(opd::kRadials, EN_CHANGE, OnRadialsTyped)
  MESSAGE_HANDLER(WM_HSCROLL, OnSlider)
  COMMAND_CODE_HANDLER(BN_CLICKED, OnSymbol)
  CHAIN_MSG_MAP(OptionsPage<OptionsDlg3DTab>)
  REFLECT_NOTIFICATIONS()
  END_MSG_MAP()
  void InitFromSettings();
  void ApplySettings();
  LRESULT OnWireframeTyped(WORD, WORD, HWND, BOOL&);
  LRESULT OnRadialsTyped(WORD, WORD, HWND, BOOL&);
  LRESULT OnSlider(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnSymbol(WORD, WORD, HWND, BOOL&);

 private:
  double m_wireframe = 0, m_radials = 0;
  std::array<ComPtr<IUnknown>, 3> m_symbols;  // threat dome, wireframe, fly-through
  std::array<ZelSymbolButtonCtrl, 3> m_buttons;
};

class OptionsDlgConversionTab : public OptionsPage<OptionsDlgConversionTab> {
 public:
  enum { IDD = 3855 };
  void InitFromSettings();
  void ApplySettings();
};

}  // namespace velk::corvane
