// Asking the page before the window closes. A close request of the window (its close
// button, the window manager's WM_DELETE_WINDOW) is held, and the page of the
// application's origin is asked through its function `torvanelis_may_close` whether the
// window may close; the page asks the person first while it holds unsaved input, and
// answers without asking otherwise. The window closes on a true answer, and also when
// no answer can come: another origin shown, an unresponsive or gone web process, a page
// without the function, a failed call or an answer that is no boolean. While a question
// is open, further close requests are held without asking again.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tv {

// Holds the close requests of `window`, whose page `view` shows, as described above.
// Both live until the event loop has ended.
void guard_window_close(GtkWidget* window, WebKitWebView* view);

}  // namespace tv
