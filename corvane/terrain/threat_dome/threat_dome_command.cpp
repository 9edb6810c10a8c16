/*
 * Implements the threat dome command. The constructor makes the command the dialog's listener.
 * Coordinate-tool point events are forwarded to the dialog. The dialog's pick button starts and
 * stops the event sink through Connect and Disconnect. The destructor disconnects the sink,
 * destroys a live dialog window and clears the listener, so the dialog keeps no pointer to a freed
 * command.
 */
#include "corvane/terrain/threat_dome/threat_dome_command.h"

namespace velk::corvane {

ThreatDome::ThreatDome() : CDlgBasedCmdImpl(kBitmapId) { m_dialog.SetListener(this); }

ThreatDome::~ThreatDome() {
  try {
    // Called with no hook and no reset; any exception is caught because a destructor must not
    // throw.
    CoordToolEventHandler::Disconnect(nullptr, false);
  } catch (...) {
    // Nothing to clear without a hook.
  }
  if (::IsWindow(m_dialog.m_hWnd)) ::DestroyWindow(m_dialog.m_hWnd);
  m_dialog.SetListener(nullptr);
}

HRESULT ThreatDome::get_Enabled(VARIANT_BOOL* enabled) {
  if (!enabled) return E_POINTER;
  *enabled = VARIANT_FALSE;
  VELK_TRY
  return EnabledByRule(CatalogueEntry().rule, nullptr, enabled);
  VELK_CATCH
}

// Only the WGS 84 point is used. Exceptions from the dialog are swallowed and S_OK is always
// returned.
HRESULT ThreatDome::ActivePointChanged(IPoint* wgs84, IPoint*, IPoint*) {
  try {
    m_dialog.OnCoordToolPoint(wgs84);
  } catch (...) {
    // A point that cannot be shown changes nothing.
  }
  return S_OK;
}

HRESULT ThreatDome::NewPointEntered(IPoint* wgs84, IPoint* datum, IPoint* map) {
  return ActivePointChanged(wgs84, datum, map);
}

void ThreatDome::StartListening(bool activate) {
  CoordToolEventHandler::Connect(this, static_cast<CoordToolEventHandler*>(this), activate);
}

void ThreatDome::StopListening(bool reset) { CoordToolEventHandler::Disconnect(this, reset); }

HRESULT CreateThreatDome(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<ThreatDome>(outer, riid, ppv);
}

}  // namespace velk::corvane
