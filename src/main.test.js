// @vitest-environment happy-dom
// The entry module stops at once when the document has no root element, and otherwise
// starts the page in the element with the id app: listeners attached and the start-up
// screen drawn before any reply arrives. The test document has no bridge, so the
// start-up reads fail the way a missing bridge fails.
import { afterEach, describe, expect, it, vi } from "vitest";

// Puts a root element with the id app into the document, recording the listeners
// attached to it.
function stand_in_root() {
  const root = document.createElement("main");
  root.id = "app";
  root.listeners = [];
  const add = root.addEventListener.bind(root);
  root.addEventListener = (type, ...rest) => {
    root.listeners.push(type);
    add(type, ...rest);
  };
  document.body.append(root);
  return root;
}

// Each case loads the whole page script afresh, which under a loaded machine can take
// longer than the default limit; the limit only keeps a hung import from holding the run.
describe("page entry", { timeout: 30000 }, () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.resetModules();
    document.body.replaceChildren();
  });

  it("stops with a plain error when the root element is missing", async () => {
    document.body.innerHTML = '<main id="other"></main>';
    await expect(import("./main.js")).rejects.toThrow(new Error("App root was not found."));
  });

  it("takes the element with the id app as the root and draws the start-up screen", async () => {
    const root = stand_in_root();
    // A bridge that never answers: the start-up reads are still under way when the page
    // is first drawn.
    vi.stubGlobal("torvanelis", { invoke: () => new Promise(() => {}) });
    const entry = await import("./main.js");
    expect(entry.app_root).toBe(root);
    expect(root.listeners).toEqual(["click", "input", "keydown", "submit", "focusin"]);
    await vi.waitFor(() => expect(root.innerHTML).toContain("起動準備中です"));
  });

  it("shows the setup screen with the failure text when the page has no bridge", async () => {
    const root = stand_in_root();
    await import("./main.js");
    await vi.waitFor(() => expect(root.innerHTML).toContain("最初にパスワードを設定してください"));
    expect(root.innerHTML).toContain(`<h3>パスワードを確認してください</h3><p id="setup-error-1">アプリ本体と通信できませんでした。アプリを再起動してください。</p>`);
  });
});
