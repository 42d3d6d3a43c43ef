// Smoke test of the page against the test host: the page loads cleanly, the bridge object
// is in place and cannot be swapped out, and every kind of answer (a reply, a command's
// error object, the not-found text, the refusal of unreadable arguments) reaches the page
// as the plain value the host gave. A few host answers are checked over HTTP alone, where
// the page's own JSON could not express the input.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { use_app } from "./harness.js";

const app = use_app();

// A rejection value as the bridge promises it: never an Error, and when an object, a
// plain record of a text `code` and a text `message`.
function assert_plain_error(error) {
  assert.ok(!(error instanceof Error), `rejected with an Error: ${error}`);
  if (typeof error === "string") return;
  assert.equal(typeof error, "object");
  assert.notEqual(error, null);
  assert.equal(typeof error.code, "string");
  assert.equal(typeof error.message, "string");
}

describe("the host, without the page", () => {
  test("has shown no dialog at start", async () => {
    assert.deepEqual(await app.get("/dialog/calls"), { status: 200, body: [] });
  });

  test("refuses a fractional number where an integer is expected", async () => {
    const answer = await app.post("/invoke/get_user", '{"id":5.0}');
    assert.equal(answer.status, 200);
    assert.equal(answer.body.ok, false);
    assert.equal(typeof answer.body.error, "string");
    assert.ok(
      answer.body.error.startsWith("invalid args `id` for command `get_user`"),
      `unexpected refusal: ${answer.body.error}`,
    );
  });
});

describe("the page", () => {
  test("loads with its title and root element, without errors", async () => {
    assert.equal(await app.page.title(), "トルバネル");
    assert.equal(await app.page.locator("#app").count(), 1);
    assert.deepEqual(app.page_errors, []);
  });

  test("has a frozen bridge object that cannot be replaced or removed", async () => {
    const facts = await app.page.evaluate(() => {
      const bridge = window.torvanelis;
      const original_invoke = bridge?.invoke;
      const attempt = (change) => {
        try {
          change();
          return "allowed";
        } catch (error) {
          return error instanceof TypeError ? "refused" : String(error);
        }
      };
      return {
        present: typeof bridge === "object" && bridge !== null,
        invoke_is_function: typeof bridge?.invoke === "function",
        frozen: Object.isFrozen(bridge),
        assign: attempt(() => {
          "use strict";
          window.torvanelis = { invoke: () => Promise.resolve("fake") };
        }),
        define: attempt(() => Object.defineProperty(window, "torvanelis", { value: {} })),
        remove: attempt(() => {
          "use strict";
          delete window.torvanelis;
        }),
        replace_invoke: attempt(() => {
          "use strict";
          bridge.invoke = () => Promise.resolve("fake");
        }),
        still_same: window.torvanelis === bridge && bridge.invoke === original_invoke,
      };
    });
    assert.deepEqual(facts, {
      present: true,
      invoke_is_function: true,
      frozen: true,
      assign: "refused",
      define: "refused",
      remove: "refused",
      replace_invoke: "refused",
      still_same: true,
    });
  });
});

describe("the bridge", () => {
  test("resolves lock_app with null", async () => {
    assert.deepEqual(await app.invoke("lock_app"), { ok: true, value: null });
  });

  test("answers get_app_info exactly as the host does, rejecting with a plain value", async () => {
    const direct = await app.post("/invoke/get_app_info", "{}");
    assert.equal(direct.status, 200);
    const through_page = await app.invoke("get_app_info");
    assert.deepEqual(through_page, direct.body);
    if (!through_page.ok) assert_plain_error(through_page.error);
  });

  test("rejects an unknown command with the not-found text", async () => {
    assert.deepEqual(await app.invoke("no_such_command"), {
      ok: false,
      error: "Command no_such_command not found",
    });
  });

  test("rejects unreadable arguments with a bare text", async () => {
    const answer = await app.invoke("get_user", { id: "5" });
    assert.equal(answer.ok, false);
    assert.equal(typeof answer.error, "string");
    assert.ok(
      answer.error.startsWith("invalid args `id` for command `get_user`"),
      `unexpected refusal: ${answer.error}`,
    );
  });

  test("rejects a gated command while locked with the lock error object", async () => {
    await app.invoke("lock_app");
    const answer = await app.invoke("get_user", { id: 5 });
    assert.deepEqual(answer, {
      ok: false,
      error: {
        code: "AUTH_REQUIRED",
        message: "ロックされています。パスワードを入力して解除してください。",
      },
    });
    assert_plain_error(answer.error);
  });

  test("left no page errors behind", () => {
    assert.deepEqual(app.page_errors, []);
  });
});
