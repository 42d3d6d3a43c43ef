// The bridge between the page and the command core: the bridge script injected into the
// page, and the script message handler "torvanelis" that takes each posted call to the
// command runner and answers the page with the envelope text.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "config/application_context.h"
#include "commands/command_runner.h"

namespace tv {

// Installs the bridge on `view`'s content manager: the script, in the top frame of the
// application's pages at document start, and the handler in the page's main world.
// Calls are taken only while the view shows a page of the application's origin and only
// as `access` allows for the window `window_label`; others are refused with an envelope.
// Each call runs on `runner` (never on this, the GTK main thread) and its answer is
// given back to the page on the main thread. `runner` and `view` outlive the bridge's
// use: both live until the event loop has ended.
void install_bridge(WebKitWebView* view, CommandRunner& runner, const AccessRules& access,
                    std::string window_label);

}  // namespace tv
