#include "lumeris/wireframe_display_props_impl.h"

#include "platform/com/out_param.h"

namespace velk::lumeris {

HRESULT WireframeDisplayPropsImpl::get_DisplayWireframe(velkZelWireframeDisplayEnum* mode) {
  return Out(mode, wireframeDisplay_);
}

HRESULT WireframeDisplayPropsImpl::put_DisplayWireframe(velkZelWireframeDisplayEnum mode) {
  wireframeDisplay_ = mode;
  return S_OK;
}

}  // namespace velk::lumeris
