// The entry module stops at once when the document has no root element, and
// otherwise hands on the element with the id app. A small stand-in document is enough.
import { afterEach, describe, expect, it, vi } from "vitest";

function stand_in_document(elements) {
  return { getElementById: (id) => elements[id] ?? null };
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

  it("takes the element with the id app as the root", async () => {
    const root = { id: "app" };
    vi.stubGlobal("document", stand_in_document({ app: root }));
    const entry = await import("./main.js");
    expect(entry.app_root).toBe(root);
  });
});
