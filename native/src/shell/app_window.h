// The application's one window, "main": a GTK window holding the web view, made from
// the window settings of the application context.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <span>
#include <string>

#include "config/application_context.h"

namespace tv {

struct AppWindow {
  GtkWidget* window;
  WebKitWebView* view;
};

// Creates the window (named and with the role of the settings' label, the settings'
// title and default size in logical pixels, resizable as set, placed by the window
// manager, the 32 x 32 icon) with an empty web view of `context` inside, painted without
// the GL compositor; nothing is shown or loaded yet. `controlled_by_automation` only for
// the WebDriver test build.
AppWindow create_app_window(const WindowSettings& settings, std::span<const unsigned char, 4096> icon,
                            WebKitWebContext* context, bool controlled_by_automation);

// The address the window opens: the settings' page under torvanelis://app/.
std::string start_uri(const WindowSettings& settings);

}  // namespace tv
