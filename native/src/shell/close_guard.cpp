// The close question to the page (see close_guard.h).
#include "shell/close_guard.h"

#include "shell/app_origin.h"

namespace tv {

namespace {

// The body of the asynchronous function the page runs: the page's answer, awaited, or
// true when the page offers no question.
constexpr const char* kQuestion =
    "const ask = window.torvanelis_may_close;"
    "return typeof ask === 'function' ? await ask() : true;";

// What the guard knows of its window; lives as long as the process.
struct CloseGuard {
  GtkWidget* window;
  WebKitWebView* view;
  bool asking = false;
  bool closing = false;
};

// Closes the window for good: the next close request is let through.
void close_now(CloseGuard* guard) {
  if (guard->window == nullptr) return;
  guard->closing = true;
  gtk_widget_destroy(guard->window);
}

void on_answer(GObject*, GAsyncResult* result, gpointer data) {
  auto* guard = static_cast<CloseGuard*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(guard->view, result, &error);
  bool may_close = true;
  if (value != nullptr) {
    if (jsc_value_is_boolean(value)) may_close = jsc_value_to_boolean(value);
    g_object_unref(value);
  } else {
    g_clear_error(&error);
  }
  guard->asking = false;
  if (may_close) close_now(guard);
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* guard = static_cast<CloseGuard*>(data);
  if (guard->closing) return FALSE;
  if (guard->asking) return TRUE;
  const char* uri = webkit_web_view_get_uri(guard->view);
  if (uri == nullptr || !is_app_origin(uri) || !webkit_web_view_get_is_web_process_responsive(guard->view)) {
    return FALSE;
  }
  guard->asking = true;
  webkit_web_view_call_async_javascript_function(guard->view, kQuestion, -1, nullptr, nullptr, nullptr, nullptr,
                                                 on_answer, guard);
  return TRUE;
}

void on_destroy(GtkWidget*, gpointer data) { static_cast<CloseGuard*>(data)->window = nullptr; }

}  // namespace

void guard_window_close(GtkWidget* window, WebKitWebView* view) {
  auto* guard = new CloseGuard{window, view};
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), guard);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), guard);
}

}  // namespace tv
