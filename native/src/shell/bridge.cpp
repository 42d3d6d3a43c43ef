// The window's side of the bridge (see bridge.h). The handler reads the posted text
// itself, never JavaScript values: JS numbers cannot tell 5 from 5.0, and the core reads
// its arguments strictly from JSON text.
#include "shell/bridge.h"

#include "config/bridge_script.h"
#include "shell/app_origin.h"
#include "shell/bridge_message.h"

namespace tv {

namespace {

constexpr const char* kHandlerName = "torvanelis";

// What the handler needs for every call; lives as long as the process.
struct BridgeState {
  WebKitWebView* view;
  CommandRunner* runner;
  AccessRules access;
  std::string window_label;
};

// A reply still owed to the page, with the JS context its answer value is made in.
struct PendingReply {
  JSCContext* context;
  WebKitScriptMessageReply* reply;
  std::string envelope;
};

// Main thread: gives the envelope text to the page and lets go of the reply.
gboolean deliver_reply(gpointer data) {
  auto* pending = static_cast<PendingReply*>(data);
  JSCValue* value = jsc_value_new_string(pending->context, pending->envelope.c_str());
  webkit_script_message_reply_return_value(pending->reply, value);
  g_object_unref(value);
  return G_SOURCE_REMOVE;
}

void free_pending_reply(gpointer data) {
  auto* pending = static_cast<PendingReply*>(data);
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->context);
  delete pending;
}

// Any thread: queues the answer for the main thread. Always deferred, so that an answer
// made at once (an unknown name) also reaches the page after the handler has returned.
void post_reply(PendingReply* pending, std::string envelope) {
  pending->envelope = std::move(envelope);
  g_idle_add_full(G_PRIORITY_DEFAULT, deliver_reply, pending, free_pending_reply);
}

PendingReply* hold_reply(JSCValue* message, WebKitScriptMessageReply* reply) {
  return new PendingReply{
      JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))), webkit_script_message_reply_ref(reply), {}};
}

gboolean on_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                 gpointer data) {
  auto* state = static_cast<BridgeState*>(data);
  PendingReply* pending = hold_reply(message, reply);

  const char* page_uri = webkit_web_view_get_uri(state->view);
  bool own_page = page_uri != nullptr && is_app_origin(page_uri);
  if (!state->access.allows_call(state->window_label, own_page)) {
    post_reply(pending, refusal_envelope_text(kForeignCallerText));
    return TRUE;
  }
  if (!jsc_value_is_string(message)) {
    post_reply(pending, refusal_envelope_text(kMalformedCallText));
    return TRUE;
  }
  // As bytes with their length: a C string would end the text at a NUL and let a call
  // with anything after one pass as the call before it.
  GBytes* bytes = jsc_value_to_string_as_bytes(message);
  gsize size = 0;
  const auto* posted = bytes != nullptr ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
  auto call = parse_bridge_call(posted != nullptr ? std::string_view(posted, size) : std::string_view());
  if (bytes != nullptr) g_bytes_unref(bytes);
  if (!call) {
    post_reply(pending, refusal_envelope_text(call.error()));
    return TRUE;
  }
  state->runner->submit(std::move(call->command), std::move(call->args_json),
                        [pending](CommandOutcome outcome) { post_reply(pending, envelope_text(outcome)); });
  return TRUE;
}

}  // namespace

void install_bridge(WebKitWebView* view, CommandRunner& runner, const AccessRules& access,
                    std::string window_label) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);

  const char* allowed[] = {kAppUriPattern, nullptr};
  std::string source = bridge_script(BridgeTransport::Window);
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);

  auto* state = new BridgeState{view, &runner, access, std::move(window_label)};
  g_signal_connect(manager, "script-message-with-reply-received::torvanelis", G_CALLBACK(on_call), state);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
}

}  // namespace tv
