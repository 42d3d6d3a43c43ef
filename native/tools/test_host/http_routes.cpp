// The routes of the test host. A command call waits in its HTTP worker until the command
// runner answers it, so the server's pool must be large enough that a call waiting behind
// another (or a dialog command) never keeps the pool from serving the rest. Every reply
// goes out uncompressed: the host serves one machine over loopback, where compressing
// (Brotli at its highest quality for any client that accepts it, as browsers do) costs
// far more time than sending the bytes.
#include "http_routes.h"

#include <cstddef>
#include <future>
#include <memory>
#include <string>
#include <utility>

#include "config/bridge_script.h"
#include "commands/dispatch.h"
#include "commands/reply_envelope.h"
#include "dialog_script.h"
#include "page_with_bridge.h"

namespace tv::test_host {

namespace {

constexpr const char* kJson = "application/json";
constexpr const char* kText = "text/plain; charset=utf-8";

// Sets `text` as the reply's body, sent as it is. cpp-httplib compresses a body set with
// set_content whenever the client accepts an encoding; a body handed out by a provider of
// known length is written unchanged. An empty body has nothing to compress, and a
// provider of length 0 would be sent without its Content-Length.
void set_uncompressed(httplib::Response& res, std::string text, const std::string& content_type) {
  if (text.empty()) return res.set_content(text, content_type);
  auto body = std::make_shared<const std::string>(std::move(text));
  res.set_content_provider(body->size(), content_type,
                           [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             return sink.write(body->data() + offset, length);
                           });
}

// Runs one call through the runner and blocks until its `done` has been called.
CommandOutcome run_call(CommandRunner& runner, std::string name, std::string args_json) {
  auto promise = std::make_shared<std::promise<CommandOutcome>>();
  std::future<CommandOutcome> answer = promise->get_future();
  runner.submit(std::move(name), std::move(args_json),
                [promise](CommandOutcome outcome) { promise->set_value(std::move(outcome)); });
  return answer.get();
}

}  // namespace

void install_routes(httplib::Server& server, CommandRunner& runner,
                    test::ScriptedDialogs& dialogs, std::span<const EmbeddedAsset> assets) {
  server.Post(R"(/invoke/(.*))", [&runner](const httplib::Request& req, httplib::Response& res) {
    CommandOutcome outcome = run_call(runner, req.matches[1].str(), req.body);
    set_uncompressed(res, envelope_text(outcome), kJson);
  });

  server.Post("/dialog/answers", [&dialogs](const httplib::Request& req, httplib::Response& res) {
    auto answers = parse_dialog_answers(req.body);
    if (!answers) {
      res.status = 400;
      set_uncompressed(res, answers.error() + "\n", kText);
      return;
    }
    const std::size_t pending = dialogs.append(std::move(*answers));
    set_uncompressed(res, "{\"pending\":" + std::to_string(pending) + "}", kJson);
  });

  server.Get("/dialog/calls", [&dialogs](const httplib::Request&, httplib::Response& res) {
    set_uncompressed(res, dialog_calls_json(dialogs.recorded_calls()), kJson);
  });

  server.Get(R"(/.*)", [assets](const httplib::Request& req, httplib::Response& res) {
    const bool is_page = req.path == "/" || req.path == "/index.html";
    const std::string path = is_page ? "/index.html" : req.path;
    std::optional<std::string> file = lookup_asset(assets, path);
    if (!file) {
      res.status = 404;
      set_uncompressed(res, "not found: " + req.path + "\n", kText);
      return;
    }
    if (is_page) {
      file = page_with_bridge(*file, bridge_script(BridgeTransport::TestHost));
      if (!file) {
        res.status = 500;
        set_uncompressed(res, "index.html has no <head> tag to carry the bridge script\n", kText);
        return;
      }
    }
    set_uncompressed(res, std::move(*file), std::string(asset_mime_type(path)));
  });
}

}  // namespace tv::test_host
