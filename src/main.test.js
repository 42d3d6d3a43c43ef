// The entry module stops at once when the document has no root element, and otherwise
// starts the page in the element with the id app: listeners attached and the start-up
// screen drawn before any reply arrives. A small stand-in document is enough; it has no
// bridge, so the start-up reads fail the way a missing bridge fails.
import { afterEach, describe, expect, it, vi } from "vitest";

// morphdom probes the document for template support when it loads; a plain record
// answers that probe.
function stand_in_document(elements) {
  return { getElementById: (id) => elements[id] ?? null, createElement: () => ({}) };
}

// A stand-in root element that records the listeners attached to it and every drawing.
// It never holds children, so every drawing fills it whole.
function stand_in_root() {
  const root = { id: "app", listeners: [], drawings: [] };
  root.addEventListener = (type) => root.listeners.push(type);
  Object.defineProperty(root, "innerHTML", { set: (html) => root.drawings.push(html) });
  return root;
}

describe("page entry", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.resetModules();
  });

  it("stops with a plain error when the root element is missing", async () => {
    vi.stubGlobal("document", stand_in_document({ other: { id: "other" } }));
    await expect(import("./main.js")).rejects.toThrow(new Error("App root was not found."));
  });

  it("takes the element with the id app as the root and draws the start-up screen", async () => {
    const root = stand_in_root();
    vi.stubGlobal("document", stand_in_document({ app: root }));
    // A bridge that never answers: the start-up reads are still under way when the page
    // is first drawn.
    vi.stubGlobal("window", { torvanelis: { invoke: () => new Promise(() => {}) } });
    const entry = await import("./main.js");
    expect(entry.app_root).toBe(root);
    expect(root.listeners).toEqual(["click", "input", "keydown", "submit", "focusin"]);
    await vi.waitFor(() => expect(root.drawings.length).toBeGreaterThan(0));
    expect(root.drawings[0]).toContain("起動準備中です");
  });

  it("shows the setup screen with the failure text when the page has no bridge", async () => {
    const root = stand_in_root();
    vi.stubGlobal("document", stand_in_document({ app: root }));
    await import("./main.js");
    await vi.waitFor(() => expect(root.drawings.at(-1)).toContain("最初にパスワードを設定してください"));
    expect(root.drawings.at(-1)).toContain("<h3>パスワードを確認してください</h3><p>アプリ本体と通信できませんでした。アプリを再起動してください。</p>");
  });
});
