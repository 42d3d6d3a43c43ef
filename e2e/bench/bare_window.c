/* The floor of the window-start benchmark: a bare GTK 3 window of 960x720 holding one
 * WebKitGTK view that loads a trivial page from a string, with the default web context
 * and the application's painting policy (no GL compositor where GL is software: no GPU
 * render node, or Mesa told to rasterise on the CPU; WebKit's default elsewhere) and no
 * other settings of its own; given a file, it loads that file's text as the page instead
 * (the benchmark's static copy of a screen). It does nothing else and runs until its
 * window is closed or it is told to end. The benchmark compiles it into a temporary folder with
 * `pkg-config --cflags --libs webkit2gtk-4.1 gtk+-3.0`; it is no part of the product. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

/* A heading and a line of text, in Japanese like the product's first screens. */
static const char kPage[] =
    "<!doctype html><html lang=\"ja\"><head><meta charset=\"UTF-8\"><title>bare</title></head>"
    "<body><h1>トルバネル</h1><p>最初にパスワードを設定してください</p></body></html>";

/* The application's rule (native/src/shell/software_gl.h), repeated here. */
static gboolean gl_is_software(void) {
  const char* forced = g_getenv("LIBGL_ALWAYS_SOFTWARE");
  if (forced && *forced && g_strcmp0(forced, "0") != 0) return TRUE;
  const char* driver = g_getenv("GALLIUM_DRIVER");
  if (g_strcmp0(driver, "llvmpipe") == 0 || g_strcmp0(driver, "softpipe") == 0 || g_strcmp0(driver, "swr") == 0) return TRUE;
  GDir* dri = g_dir_open("/dev/dri", 0, NULL);
  if (!dri) return TRUE;
  gboolean node = FALSE;
  for (const char* name; !node && (name = g_dir_read_name(dri));) node = g_str_has_prefix(name, "renderD");
  g_dir_close(dri);
  return !node;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  gchar* page = NULL;
  if (argc > 1 && !g_file_get_contents(argv[1], &page, NULL, NULL)) return 2;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 960, 720);
  GtkWidget* view = webkit_web_view_new();
  if (gl_is_software()) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page ? page : kPage, NULL);
  gtk_widget_show_all(window);
  gtk_main();
  g_free(page);
  return 0;
}
