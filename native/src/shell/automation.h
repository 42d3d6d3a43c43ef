// WebDriver control of the window, for the test build only (compiled with TV_AUTOMATION):
// the product itself never lets automation in.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tv {

// Lets WebKitWebDriver drive `view` (which must have been made controlled by
// automation): the context allows automation, each automation session is given `view`
// when it asks for a web view, and the view's close request (the end of a session)
// closes `window`.
void allow_automation(WebKitWebContext* context, WebKitWebView* view, GtkWidget* window);

}  // namespace tv
