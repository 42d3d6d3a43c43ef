// Keeps the web view on the application's own page: navigation of any frame to another
// origin, new windows and files dropped onto the view are refused.
#pragma once

#include <webkit2/webkit2.h>

namespace tv {

// Connects the refusals to `view`. Navigations within torvanelis://app/ go ahead;
// every other navigation is ignored, so no foreign page (not even in a subframe) ever
// runs beside the bridge. Drag and drop onto the view is switched off, so a dropped file
// neither opens nor reaches the page.
void guard_navigation(WebKitWebView* view);

}  // namespace tv
