/*
 * Reaches the toolkit's XCB connection through Qt's native interface, and finds a screen's root
 * visual by walking each allowed depth and its visuals in the connection setup.
 */
#include "x11_connection.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

namespace torvelin {

xcb_connection_t* toolkitX11Connection() {
  const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

RootVisual rootVisual(const xcb_screen_t& screen) {
  for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem != 0; xcb_depth_next(&depths)) {
    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem != 0; xcb_visualtype_next(&visuals)) {
      if (visuals.data->visual_id == screen.root_visual) return {visuals.data, depths.data->depth};
    }
  }
  // No match: a null type and depth 0.
  return {};
}

}  // namespace torvelin
