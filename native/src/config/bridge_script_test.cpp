// Tests of the bridge script. The text is run in Node with a fake window (message handler
// or fetch), which checks what invoke() sends and how it settles; without Node on the
// machine those cases are skipped.
#include "config/bridge_script.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace tv {
namespace {

namespace fs = std::filesystem;

// Runs the script in a fake window and checks every case; prints "PASS" at the end, or
// each failed case, and exits non-zero on a failure.
constexpr const char* kHarness = R"JS(
"use strict";
const fs = require("fs");
const vm = require("vm");
const [scriptPath, mode] = process.argv.slice(2);
const failures = [];
const check = (ok, what) => { if (!ok) failures.push(what); };
const settle = (promise) => promise.then(
  (value) => ({ resolved: true, value }), (error) => ({ resolved: false, error }));
const isAppError = (error) =>
  error instanceof Error && typeof error.message === "string" && error.message.length > 0;

let answer = null;  // (sent) => result of the transport for the next call
const sent = [];
globalThis.window = globalThis;
if (mode === "window") {
  window.webkit = { messageHandlers: { torvanelis: { postMessage(text) {
    sent.push(text);
    return answer(text);
  } } } };
} else {
  window.fetch = (url, init) => {
    sent.push({ url, init });
    return answer({ url, init });
  };
}
const reply = (body, status = 200) => mode === "window"
  ? Promise.resolve(body)
  : Promise.resolve({ ok: status >= 200 && status < 300, status, text: () => Promise.resolve(body) });

vm.runInThisContext(fs.readFileSync(scriptPath, "utf8"));

(async () => {
  const bridge = window.torvanelis;
  const descriptor = Object.getOwnPropertyDescriptor(window, "torvanelis");
  check(descriptor && !descriptor.writable && !descriptor.configurable, "property is fixed");
  check(Object.isFrozen(bridge), "bridge is frozen");
  let threw = false;
  try { window.torvanelis = {}; } catch (e) { threw = e instanceof TypeError; }
  check(threw && window.torvanelis === bridge, "assignment is refused");
  threw = false;
  try { bridge.invoke = () => 1; } catch (e) { threw = e instanceof TypeError; }
  check(threw, "invoke cannot be replaced");

  // What is sent: the whole call as text, or the arguments to /invoke/<command>.
  answer = () => reply('{"ok":true,"value":{"version":"1.0.0","n":5}}');
  let r = await settle(bridge.invoke("get_app_info"));
  check(r.resolved && r.value.version === "1.0.0" && r.value.n === 5, "resolves with value");
  r = await settle(bridge.invoke("update user", { id: 3, input: { name: "山田" } }));
  if (mode === "window") {
    check(sent[0] === '{"command":"get_app_info","args":{}}', "sends default args: " + sent[0]);
    check(sent[1] === '{"command":"update user","args":{"id":3,"input":{"name":"山田"}}}',
          "sends command and args: " + sent[1]);
  } else {
    check(sent[0].url === "/invoke/get_app_info" && sent[0].init.method === "POST" &&
          sent[0].init.body === "{}", "posts default args: " + JSON.stringify(sent[0]));
    check(sent[1].url === "/invoke/update%20user" &&
          sent[1].init.body === '{"id":3,"input":{"name":"山田"}}',
          "posts encoded name and args: " + JSON.stringify(sent[1]));
  }

  answer = () => reply('{"ok":true,"value":null}');
  r = await settle(bridge.invoke("lock_app", {}));
  check(r.resolved && r.value === null, "resolves with null");

  // Command failures reject with the plain error value.
  answer = () => reply('{"ok":false,"error":{"code":"AUTH_REQUIRED","message":"ロック中です"}}');
  r = await settle(bridge.invoke("list_users", {}));
  check(!r.resolved && !(r.error instanceof Error) && r.error.code === "AUTH_REQUIRED" &&
        r.error.message === "ロック中です" && Object.keys(r.error).length === 2,
        "rejects with the error object");
  answer = () => reply('{"ok":false,"error":"Command nope not found"}');
  r = await settle(bridge.invoke("nope", {}));
  check(!r.resolved && r.error === "Command nope not found", "rejects with the bare text");

  // Transport failures and answers that are no envelope reject with an Error.
  const broken = [
    ["throws", () => { throw new TypeError("gone"); }],
    ["rejects", () => Promise.reject(new TypeError("network down"))],
    ["not json", () => reply("{")],
    ["no envelope", () => reply("[1,2]")],
    ["no ok", () => reply('{"value":1}')],
    ["ok without value", () => reply('{"ok":true}')],
  ];
  if (mode === "window") broken.push(["not text", () => Promise.resolve({ ok: true, value: 1 })]);
  else broken.push(["http 500", () => reply("oops", 500)]);
  for (const [name, make] of broken) {
    answer = make;
    r = await settle(bridge.invoke("get_auth_state", {}));
    check(!r.resolved && isAppError(r.error), "transport failure is an Error: " + name);
  }
  r = await settle(bridge.invoke("get_auth_state", { big: 1n }));
  check(!r.resolved && isAppError(r.error), "unsendable args are an Error");

  if (mode === "window") {
    delete window.webkit;
    r = await settle(bridge.invoke("get_auth_state", {}));
    check(!r.resolved && isAppError(r.error), "missing handler is an Error");
  } else {
    const count = sent.length;
    window.fetch = () => { throw new Error("replaced"); };
    answer = () => reply('{"ok":true,"value":7}');
    r = await settle(bridge.invoke("get_auth_state", {}));
    check(r.resolved && r.value === 7 && sent.length === count + 1, "keeps its own fetch");
  }

  if (failures.length) { console.log(failures.join("\n")); process.exit(1); }
  console.log("PASS");
})();
)JS";

// The shell's status is zero only if Node was found and ran; its output is discarded to keep the
// test log readable.
bool have_node() { return std::system("node --version >/dev/null 2>&1") == 0; }

// Runs the harness on the script in `mode`; the harness's output, and its exit status.
std::pair<std::string, int> run_in_node(const std::string& script, const char* mode) {
  // The process id keeps parallel test runs apart, and the mode keeps the two transports apart
  // within one process, so no run deletes or overwrites the files of another.
  fs::path dir = fs::temp_directory_path() /
                 ("tv_bridge_test_" + std::to_string(::getpid()) + "_" + mode);
  fs::create_directories(dir);
  // Each stream is a temporary that is flushed and closed at the end of its statement, so both
  // files are complete before Node starts.
  std::ofstream(dir / "bridge.js") << script;
  std::ofstream(dir / "harness.js") << kHarness;
  // The harness reads its arguments in this order: the script's path, then the mode. The paths are
  // quoted so that a space in the temporary folder's name does not split them; the mode is passed
  // bare and must stay a plain word. Standard error is merged into the output, so a syntax error
  // or an uncaught exception in Node appears in the failure message and also breaks the exact
  // comparison with "PASS".
  std::string command = "node '" + (dir / "harness.js").string() + "' '" +
                        (dir / "bridge.js").string() + "' " + mode + " 2>&1";
  std::string output;
  // Stays -1 when the pipe cannot be opened, so the callers' check for zero fails instead of
  // passing on an empty run.
  int status = -1;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    std::array<char, 512> buf;
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe)) output.append(buf.data(), n);
    // pclose waits for the command to end and returns a wait status, not the bare exit code; an
    // exit code of 1 reads as 256 on Linux. Compare it with zero only, or decode it with the
    // WEXITSTATUS macro.
    status = ::pclose(pipe);
  }
  // Must come after pclose, since Node reads both files while it runs. The folder goes even when
  // the harness reports failures; what remains of them is the returned output.
  fs::remove_all(dir);
  return {output, status};
}

// A plain text search that needs no Node. It relies on the shared head and body naming neither
// channel: writing "fetch" or "messageHandlers" there, even in a JavaScript comment, would fail
// this test.
TEST(BridgeScriptTest, EachTransportUsesOnlyItsOwnChannel) {
  std::string window = bridge_script(BridgeTransport::Window);
  std::string host = bridge_script(BridgeTransport::TestHost);
  EXPECT_NE(window.find("messageHandlers"), std::string::npos);
  EXPECT_EQ(window.find("fetch"), std::string::npos);
  EXPECT_NE(host.find("/invoke/"), std::string::npos);
  EXPECT_EQ(host.find("messageHandlers"), std::string::npos);
}

// An HTML parser ends a script element at "</script" in any letter case, whatever the JavaScript
// around it means, and "<!--" changes how it reads the rest of the element. The text is therefore
// lowercased first, so that one search covers every spelling.
TEST(BridgeScriptTest, CanBeInlinedInAScriptElement) {
  for (BridgeTransport transport : {BridgeTransport::Window, BridgeTransport::TestHost}) {
    std::string script = bridge_script(transport);
    // The cast is needed because the script contains Japanese text in UTF-8: where char is signed,
    // those bytes are negative, and passing them to tolower is undefined.
    for (char& c : script) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(script.find("</script"), std::string::npos);
    EXPECT_EQ(script.find("<!--"), std::string::npos);
  }
}

// The mode must match the transport, because the harness installs a fake message handler for
// "window" and a fake fetch for any other word. With the wrong pair the script would not find its
// channel.
TEST(BridgeScriptTest, WindowTransportSendsAndSettlesInAPage) {
  if (!have_node()) GTEST_SKIP() << "node is not installed";
  auto [output, status] = run_in_node(bridge_script(BridgeTransport::Window), "window");
  EXPECT_EQ(status, 0) << output;
  // A zero exit status alone is not enough. If a promise from invoke() never settled, Node would
  // run out of work and exit with 0 without reaching the end of the harness; only the printed PASS
  // shows that every check ran.
  EXPECT_EQ(output, "PASS\n");
}

TEST(BridgeScriptTest, TestHostTransportSendsAndSettlesInAPage) {
  if (!have_node()) GTEST_SKIP() << "node is not installed";
  // In this mode the harness puts its fake fetch in place before it loads the script, which binds
  // fetch once while loading. Later it replaces window.fetch with a function that throws, and the
  // call must still arrive at the first fake.
  auto [output, status] = run_in_node(bridge_script(BridgeTransport::TestHost), "testhost");
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output, "PASS\n");
}

}  // namespace
}  // namespace tv
