// Building the window "main" (see app_window.h).
#include "shell/app_window.h"

#include <cmath>

#include "shell/app_origin.h"
#include "shell/software_gl.h"

namespace tv {

AppWindow create_app_window(const WindowSettings& settings, std::span<const unsigned char, 4096> icon,
                            WebKitWebContext* context, bool controlled_by_automation) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gtk_window = GTK_WINDOW(window);
  gtk_widget_set_name(window, settings.label.c_str());
  gtk_window_set_role(gtk_window, settings.label.c_str());
  gtk_window_set_title(gtk_window, settings.title.c_str());
  gtk_window_set_default_size(gtk_window, static_cast<int>(std::lround(settings.width)),
                              static_cast<int>(std::lround(settings.height)));
  gtk_window_set_resizable(gtk_window, settings.resizable ? TRUE : FALSE);

  // The icon's pixels are constant data, so the pixbuf may borrow them.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, kAppWindowIconSize,
                                               kAppWindowIconSize, kAppWindowIconSize * 4, nullptr, nullptr);
  gtk_window_set_icon(gtk_window, pixbuf);
  g_object_unref(pixbuf);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "is-controlled-by-automation",
                                            controlled_by_automation ? TRUE : FALSE, nullptr));
  // Where GL is software (no GPU render node, or Mesa told to rasterise on the CPU), the
  // view paints without the GL compositor: composited, the first screen waits for the
  // compositor's and the painter's shader programs to be compiled on the CPU, which alone
  // takes longer than the rest of the start. With a GPU, WebKit's default stays.
  if (gl_is_software()) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  return {window, view};
}

std::string start_uri(const WindowSettings& settings) {
  std::string uri(kAppOriginPrefix);
  uri += settings.url;
  return uri;
}

}  // namespace tv
