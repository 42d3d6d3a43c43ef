// Serving the embedded page over the application's own scheme (see app_scheme.h).
#include "shell/app_scheme.h"

#include <libsoup/soup.h>

#include "shell/app_origin.h"

namespace tv {

namespace {

// The table the scheme serves, kept for the life of the web context.
struct SchemeSource {
  std::span<const EmbeddedAsset> assets;
};

// Ends the request with an error instead of a response. The message is formatted from `uri` at
// once, and the error remains this function's own, so it is freed after the call.
void fail_request(WebKitURISchemeRequest* request, const char* uri) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "the application has no file at %s", uri);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Runs for each request on the scheme. Every path has to finish the request, through fail_request
// or with a response, or the page would go on waiting for that file.
void serve_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* source = static_cast<const SchemeSource*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // A string_view must not be built from null. The empty text fails the origin test, so such a
  // request ends in fail_request.
  if (uri == nullptr) uri = "";
  auto answer = answer_app_request(source->assets, uri);
  if (!answer) {
    fail_request(request, uri);
    return;
  }

  // The body moves into a GBytes that frees it when the engine has read the stream.
  auto* body = new std::string(std::move(answer->body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  gint64 length = static_cast<gint64>(g_bytes_get_size(bytes));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The stream holds its own reference, so from here the body lives as long as the stream does.
  g_bytes_unref(bytes);

  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, answer->mime_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Taken from the same string as the response's content type above, so the two cannot disagree.
  soup_message_headers_append(headers, "Content-Type", answer->mime_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Gives up only this function's references; the request keeps what it still has to read.
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

std::optional<SchemeAnswer> answer_app_request(std::span<const EmbeddedAsset> assets, std::string_view uri) {
  auto path = app_path_of(uri);
  if (!path) return std::nullopt;
  auto body = lookup_asset(assets, *path);
  if (!body) return std::nullopt;
  return SchemeAnswer{std::move(*body), std::string(asset_mime_type(*path))};
}

void register_app_scheme(WebKitWebContext* context, std::span<const EmbeddedAsset> assets) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
  // The context takes over the SchemeSource and deletes it through the last argument. Only the
  // span is held in it, not the assets themselves.
  webkit_web_context_register_uri_scheme(context, kAppScheme, serve_request, new SchemeSource{assets},
                                         [](gpointer p) { delete static_cast<SchemeSource*>(p); });
}

}  // namespace tv
