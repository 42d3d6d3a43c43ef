// The program's entry and start-up: claims the data folder (one running instance per
// folder), wires the command core into the GTK + WebKitGTK shell, opens the window "main"
// with the embedded page, runs the start-up hook once and then the event loop until the
// window closes (a close request asks the page first, see close_guard.h) or SIGTERM
// comes; either way any wait for a file's lease is given up (see base/stop_request.h)
// before the calls in progress are waited for. The program reads no command-line
// arguments.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "base/stop_request.h"
#include "config/application_context.h"
#include "commands/application.h"
#include "commands/command_runner.h"
#include "commands/process_start.h"
#include "shell/already_running.h"
#include "shell/app_scheme.h"
#include "shell/app_window.h"
#include "shell/automation.h"
#include "shell/bridge.h"
#include "shell/close_guard.h"
#include "shell/context_thread.h"
#include "shell/data_folder.h"
#include "shell/file_dialogs.h"
#include "shell/navigation_guard.h"
#include "shell/startup_hook.h"

namespace tv {

namespace {

#ifdef TV_AUTOMATION
constexpr bool kControlledByAutomation = true;
#else
constexpr bool kControlledByAutomation = false;
#endif

[[noreturn]] void fail_to_run(const char* reason) {
  std::fprintf(stderr, "error while running the application: %s\n", reason);
  std::exit(101);
}

// SIGTERM ends the event loop as a closed window does, so that the program ends the same
// clean way: its default action would kill the process in the middle of a write, leaving
// the write's own files beside the user's. Taken once; a second one kills as usual.
gboolean stop_on_sigterm(gpointer) {
  request_stop();
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

// Runs the application; returns once the window has closed and every command call has
// been answered, or at once (after its message box) when another instance is running on
// the same data folder.
void run() {
  g_set_prgname("torvanelis");
  if (!gtk_init_check(nullptr, nullptr)) fail_to_run("cannot open the display");

  GtkDialogService dialogs;
  Application app(user_data_folder_resolver(), dialogs);
  // Held until run() returns, after the last command and dialog task have finished.
  const InstanceLock instance = claim_data_folder(app);
  if (instance.state() == InstanceLock::State::HeldByAnother) {
    show_already_running_message();
    return;
  }
  auto runner = std::make_unique<CommandRunner>(app);

  ApplicationContext context = build_context_on_start_thread();
  if (context.config.windows.empty()) fail_to_run("no window is configured");
  const WindowSettings& settings = context.config.windows.front();

  WebKitWebContext* web_context = webkit_web_context_get_default();
  register_app_scheme(web_context, context.assets);

  AppWindow window = create_app_window(settings, context.window_icon, web_context, kControlledByAutomation);
  guard_navigation(window.view);
  install_bridge(window.view, *runner, context.access, settings.label);
  dialogs.set_parent(GTK_WINDOW(window.window));
  guard_window_close(window.window, window.view);
  g_signal_connect(window.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  if (kControlledByAutomation) allow_automation(web_context, window.view, window.window);

  gtk_widget_show_all(window.window);
  webkit_web_view_load_uri(window.view, start_uri(settings).c_str());

  setup_application(app);

  g_unix_signal_add(SIGTERM, stop_on_sigterm, nullptr);
  gtk_main();

  // The window is gone or SIGTERM came: a write waiting for a lease gives up, any dialog
  // still open is answered, then the queued calls and tasks finish.
  request_stop();
  dialogs.shut_down();
  runner.reset();
}

}  // namespace tv

int main() {
  tv::set_allocator_thresholds();
  tv::run();
  return 0;
}
