// The message box of a second start (see already_running.h).
#include "shell/already_running.h"

#include <gtk/gtk.h>

namespace tv {

void show_already_running_message() {
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s",
                                          kAlreadyRunningText);
  gtk_window_set_title(GTK_WINDOW(box), kAlreadyRunningTitle);
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

}  // namespace tv
