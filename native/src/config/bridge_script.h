// The JavaScript of the bridge object that the host injects into the page before the
// page's own scripts run: `window.torvanelis.invoke(command, args = {}, options)`. The same
// object serves the window and the test host; only the transport underneath differs.
#pragma once

#include <string>

namespace tv {

// How the bridge carries a call to the native side and gets back the envelope text
// {"ok":true,"value":...} or {"ok":false,"error":...}.
enum class BridgeTransport {
  // The web view's script message handler "torvanelis", registered with reply: it is
  // posted the text JSON.stringify({command, args}) and its promise resolves with the
  // envelope text.
  Window,
  // HTTP on the test host: POST /invoke/<command> with JSON.stringify(args) as the body;
  // the response body is the envelope text.
  TestHost,
};

// The script text. It defines `window.torvanelis` as a frozen object in a non-writable,
// non-configurable property. invoke() returns a promise that resolves with the reply's
// value or rejects with the plain error value (the {code, message} object or the bare
// text, never an Error); a failure of the transport itself, or an answer that is no
// envelope, rejects with an Error carrying a message. The text contains no "</script",
// so it may be inlined in a <script> element.
std::string bridge_script(BridgeTransport transport);

}  // namespace tv
