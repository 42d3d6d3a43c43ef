// GtkFileChooserNative behind the DialogService (see file_dialogs.h). The worker hands a
// request to the main thread with g_main_context_invoke and blocks on a promise; the
// dialog is shown without a nested loop and its "response" signal keeps the promise.
#include "shell/file_dialogs.h"

#include <algorithm>
#include <atomic>
#include <future>

#include "shell/dialog_defaults.h"

namespace tv {

// One dialog asked for by a worker. The worker, the main-thread callbacks and the
// service's waiting list share it; it is answered exactly once.
struct DialogRequest {
  GtkDialogService* service = nullptr;
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  DialogFilter filter;
  std::optional<std::string> default_name;
  GtkFileChooserNative* dialog = nullptr;  // main thread only; set while it is shown

  std::promise<DialogAnswer> promise;
  std::atomic<bool> answered{false};

  void answer(DialogAnswer answer) {
    if (!answered.exchange(true)) promise.set_value(std::move(answer));
  }
};

namespace {

using RequestRef = std::shared_ptr<DialogRequest>;

void free_request_ref(gpointer data) { delete static_cast<RequestRef*>(data); }
void free_request_ref_closure(gpointer data, GClosure*) { free_request_ref(data); }

// What the chooser answered: its file's local path, else its URI.
DialogAnswer chosen_file(GtkFileChooser* chooser) {
  GFile* file = gtk_file_chooser_get_file(chooser);
  if (file == nullptr) return DialogAnswer::dismissed();
  DialogAnswer answer;
  if (char* path = g_file_get_path(file)) {
    answer = DialogAnswer::path(path);
    g_free(path);
  } else {
    char* uri = g_file_get_uri(file);
    answer = DialogAnswer::uri(uri ? uri : "");
    g_free(uri);
  }
  g_object_unref(file);
  return answer;
}

// The folder of a chosen local file, for the next dialog to start in.
void remember_chosen_folder(GtkDialogService& service, const DialogAnswer& answer) {
  if (answer.kind != DialogAnswer::Kind::Path) return;
  char* folder = g_path_get_dirname(answer.text.c_str());
  service.remember_folder(folder);
  g_free(folder);
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  DialogRequest& request = **static_cast<RequestRef*>(data);
  DialogAnswer answer =
      response == GTK_RESPONSE_ACCEPT ? chosen_file(GTK_FILE_CHOOSER(dialog)) : DialogAnswer::dismissed();
  remember_chosen_folder(*request.service, answer);
  request.dialog = nullptr;
  request.answer(std::move(answer));
  g_object_unref(dialog);  // the signal emission holds its own reference meanwhile
}

// Runs on the main thread: builds and shows the chooser.
gboolean show_dialog(gpointer data) {
  const RequestRef& request = *static_cast<RequestRef*>(data);
  if (request->answered) return G_SOURCE_REMOVE;  // shut down before it could be shown

  const bool saving = request->action == GTK_FILE_CHOOSER_ACTION_SAVE;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      saving ? kSaveDialogTitle : kOpenDialogTitle, request->service->parent(), request->action, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);

  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, request->filter.name.c_str());
  for (const std::string& extension : request->filter.extensions) {
    gtk_file_filter_add_pattern(filter, any_case_pattern(extension).c_str());
  }
  gtk_file_chooser_add_filter(chooser, filter);  // sinks the floating reference

  const std::string folder = request->service->start_folder();
  if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());

  if (saving) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (request->default_name) gtk_file_chooser_set_current_name(chooser, request->default_name->c_str());
  }

  request->dialog = dialog;
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_response), new RequestRef(request),
                        free_request_ref_closure, GConnectFlags(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return G_SOURCE_REMOVE;
}

}  // namespace

void GtkDialogService::set_parent(GtkWindow* window) {
  if (parent_ != nullptr)
    g_object_remove_weak_pointer(G_OBJECT(parent_), reinterpret_cast<gpointer*>(&parent_));
  parent_ = window;
  if (parent_ != nullptr) g_object_add_weak_pointer(G_OBJECT(parent_), reinterpret_cast<gpointer*>(&parent_));
}

std::string GtkDialogService::start_folder() const {
  return dialog_start_folder(last_folder_, g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS), g_get_home_dir());
}

DialogAnswer GtkDialogService::save_file(const DialogFilter& filter,
                                         const std::optional<std::string>& default_name) {
  auto request = std::make_shared<DialogRequest>();
  request->action = GTK_FILE_CHOOSER_ACTION_SAVE;
  request->filter = filter;
  request->default_name = default_name;
  return ask(std::move(request));
}

DialogAnswer GtkDialogService::open_file(const DialogFilter& filter) {
  auto request = std::make_shared<DialogRequest>();
  request->action = GTK_FILE_CHOOSER_ACTION_OPEN;
  request->filter = filter;
  return ask(std::move(request));
}

DialogAnswer GtkDialogService::ask(std::shared_ptr<DialogRequest> request) {
  if (std::this_thread::get_id() == main_thread_) return DialogAnswer::dismissed();
  request->service = this;
  std::future<DialogAnswer> answer = request->promise.get_future();
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (closed_) return DialogAnswer::dismissed();
    waiting_.push_back(request);
  }
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, show_dialog, new RequestRef(request),
                             free_request_ref);
  DialogAnswer result = answer.get();
  {
    std::lock_guard<std::mutex> guard(mutex_);
    std::erase(waiting_, request);
  }
  return result;
}

void GtkDialogService::shut_down() {
  std::vector<std::shared_ptr<DialogRequest>> waiting;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    closed_ = true;
    waiting = waiting_;
  }
  for (const auto& request : waiting) {
    request->answer(DialogAnswer::dismissed());
    if (GtkFileChooserNative* dialog = request->dialog) gtk_native_dialog_hide(GTK_NATIVE_DIALOG(dialog));
  }
}

}  // namespace tv
