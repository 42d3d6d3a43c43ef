// WebDriver control for the test build (see automation.h).
#include "shell/automation.h"

namespace tv {

namespace {

// Hands back the window's existing view, so a session drives that one instead of opening another.
WebKitWebView* give_main_view(WebKitAutomationSession*, gpointer view) { return WEBKIT_WEB_VIEW(view); }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  g_signal_connect(session, "create-web-view", G_CALLBACK(give_main_view), view);
}

}  // namespace

void allow_automation(WebKitWebContext* context, WebKitWebView* view, GtkWidget* window) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
  // Swapped, so the window and not the view is what gets destroyed. Destroying it directly sends
  // no "delete-event", so handlers of that signal are not asked first.
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
}

}  // namespace tv
