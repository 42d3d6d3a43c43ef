// The bridge object's script: one shared body, with the transport function of the host
// spliced in. The native side answers every call with an envelope text, which the body
// turns into a resolved value or a rejection with the plain error value.
#include "config/bridge_script.h"

namespace tv {

namespace {

// `send(command, args)` for the window: posts the call as text to the script message
// handler registered with reply; its promise resolves with the envelope text.
constexpr const char* kWindowTransport = R"JS(
  const send = (command, args) => {
    const handlers = window.webkit && window.webkit.messageHandlers;
    const handler = handlers && handlers.torvanelis;
    if (!handler) throw new Error("the message handler of the window is missing");
    return handler.postMessage(JSON.stringify({ command, args }));
  };
)JS";

// `send(command, args)` for the test host: the arguments as the body of
// POST /invoke/<command>; the response body is the envelope text. fetch is taken once,
// so that a page which replaces it cannot redirect the calls.
constexpr const char* kTestHostTransport = R"JS(
  const fetchFn = window.fetch.bind(window);
  const send = (command, args) =>
    fetchFn("/invoke/" + encodeURIComponent(command), {
      method: "POST",
      body: JSON.stringify(args),
    }).then((response) => {
      if (!response.ok) throw new Error("the test host answered HTTP " + response.status);
      return response.text();
    });
)JS";

constexpr const char* kHead = R"JS((() => {
  "use strict";
)JS";

// The shared body. A failure of the transport, or an answer that is no envelope, becomes
// an Error with a message the page can show; the technical reason stays in its cause.
constexpr const char* kBody = R"JS(
  const failure = (cause) =>
    new Error("アプリ本体と通信できませんでした。アプリを再起動してください。", { cause });

  const isObject = (value) => value !== null && typeof value === "object";

  function invoke(command, args = {}, options) {
    void options;
    return new Promise((resolve, reject) => {
      let sent;
      try {
        sent = Promise.resolve(send(command, args));
      } catch (error) {
        reject(failure(error));
        return;
      }
      sent.then(
        (text) => {
          let envelope;
          try {
            if (typeof text !== "string") throw new TypeError("the answer is not text");
            envelope = JSON.parse(text);
          } catch (error) {
            reject(failure(error));
            return;
          }
          if (isObject(envelope) && envelope.ok === true && "value" in envelope) {
            resolve(envelope.value);
          } else if (isObject(envelope) && envelope.ok === false && "error" in envelope) {
            reject(envelope.error);
          } else {
            reject(failure(new TypeError("the answer is no envelope")));
          }
        },
        (error) => reject(failure(error)),
      );
    });
  }

  Object.defineProperty(window, "torvanelis", {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
    enumerable: true,
  });
})();
)JS";

}  // namespace

std::string bridge_script(BridgeTransport transport) {
  std::string script = kHead;
  script += transport == BridgeTransport::Window ? kWindowTransport : kTestHostTransport;
  script += kBody;
  return script;
}

}  // namespace tv
